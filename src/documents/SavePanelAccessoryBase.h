#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ImageDocument;
class SavePanel;

// The options state of a save panel as the document sees it. The export layer makes the real
// one with its view; the document keeps it while the panel runs.
class SavePanelAccessoryBase : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Gives the panel the chosen type as its one allowed type, then reports the type.
    virtual void typeDidChange() = 0;
};

// What the accessory starts from.
struct SavePanelAccessoryStart {
    QString type;
    bool keepTransparency = true;
    bool seeThrough = false;
    QPointer<SavePanel> panel;
    QPointer<ImageDocument> document;
    std::function<void(const QString &type)> onChange;
};

// The accessory (held by the document) and its options view (owned by the panel once set as
// its accessory view; it refers to the accessory weakly).
struct SavePanelAccessoryParts {
    std::unique_ptr<SavePanelAccessoryBase> accessory;
    QWidget *view = nullptr;
};

using SavePanelAccessoryMaker = std::function<SavePanelAccessoryParts(const SavePanelAccessoryStart &start)>;
