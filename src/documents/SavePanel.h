#pragma once

#include "documents/FilePanel.h"

#include <QUrl>

// The panel that asks where to save: the proposed name, one allowed type whose extension the
// name follows, and the chosen file. An existing file is replaced only after the user agreed.
class SavePanel : public FilePanel {
    Q_OBJECT

public:
    // Opens at its remembered size in the application's defaults (setRememberedSize).
    explicit SavePanel(QObject *parent = nullptr);

    // The first size shows the browser's name, size, type and date columns whole.
    static constexpr QSize firstSize{880, 540};
    static inline const QString sizeKey = QStringLiteral("LMSavePanelSize");

    QString nameFieldStringValue() const;
    void setNameFieldStringValue(const QString &name);
    bool isExtensionHidden() const { return m_extensionHidden; }
    void setExtensionHidden(bool hidden) { m_extensionHidden = hidden; }
    bool canSelectHiddenExtension() const { return m_canSelectHiddenExtension; }
    void setCanSelectHiddenExtension(bool can) { m_canSelectHiddenExtension = can; }

    // Shows the panel and waits: true when the user chose a file (then url() is it).
    virtual bool run();
    QUrl url() const { return m_url; }

    // The name as saved for a type: no extension gets the type's, the extension of another
    // writable type is replaced, the type's own is kept, anything else gets the type's added.
    static QString nameForType(const QString &name, const QString &identifier);
    // "“name” already exists. Do you want to replace it?" with "Replace" and "Cancel".
    static bool confirmReplace(const QString &fileName, QWidget *window);

protected:
    void setURL(const QUrl &url) { m_url = url; }

private:
    void followType();

    QString m_name;
    bool m_extensionHidden = false;
    bool m_canSelectHiddenExtension = true;
    QUrl m_url;
};
