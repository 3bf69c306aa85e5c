#pragma once

#include "documents/SavePanelAccessoryBase.h"

#include <QPointer>
#include <QString>

#include <functional>

class ImageDocument;
class SavePanel;

// The state of a save panel's options view: the chosen type and the keep-transparency switch,
// reported to the panel and the document as soon as they change (a cancelled panel keeps them),
// and the note that says what the type does to this picture.
class SavePanelAccessory : public SavePanelAccessoryBase {
    Q_OBJECT
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(bool keepTransparency READ keepTransparency WRITE setKeepTransparency NOTIFY keepTransparencyChanged)

public:
    explicit SavePanelAccessory(const SavePanelAccessoryStart &start, QObject *parent = nullptr);

    QString type() const { return m_type; }
    // Every assignment runs typeDidChange, the same type again included.
    void setType(const QString &type);
    bool keepTransparency() const { return m_keepTransparency; }
    // Every assignment also goes into the document while it exists.
    void setKeepTransparency(bool keep);

    const QPointer<SavePanel> panel;
    const bool seeThrough;
    const QPointer<ImageDocument> document;
    const std::function<void(const QString &type)> onChange;

    void typeDidChange() override;
    // The line under the type menu; the first rule that applies gives it.
    QString note() const;
    // The switch means nothing for JPEG, BMP and the layer package.
    bool canKeepTransparency() const;

Q_SIGNALS:
    void typeChanged();
    void keepTransparencyChanged();

private:
    QString m_type;
    bool m_keepTransparency = true;
};
