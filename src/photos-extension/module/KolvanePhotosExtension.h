#pragma once

#include "platform/photoediting/PhotoEditingExtension.h"

#include <QObject>

// The root object of the Kolvane Photos module. Made by the host's plug-in loader on the main
// thread, it gives the module's copy of the shared code its own settings domain before anything
// reads a setting, and sets up the metadata library before any thread starts.
class KolvanePhotosExtension : public QObject, public PhotoEditingExtension {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KOLVANE_PHOTO_EDITING_EXTENSION_IID FILE "kolvane-photos.json")
    Q_INTERFACES(PhotoEditingExtension)

public:
    static constexpr const char *settingsDomain = "com.lowmarsh.kolvane.photos";

    explicit KolvanePhotosExtension(QObject *parent = nullptr);

    // None when the settings could not be set apart: an editor would write into the program's.
    std::unique_ptr<PhotoEditingController> makeController() override;
    bool waitForBackgroundWork(int timeoutMs) override;

private:
    bool m_ownSettings = false;
};
