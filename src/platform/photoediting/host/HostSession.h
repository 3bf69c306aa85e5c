#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoEditing.h"

#include <QImage>
#include <QObject>

#include <memory>
#include <optional>

class PhotoEditingController;
class PhotoEditingHost;
class PhotoLibrary;
class PhotoImageManager;

// One editing session of the host program: asks the library for the photo's editing input (on
// a worker) and a quick picture to stand in while the full one loads, starts the editor with
// both, shows the host window and commits what it hands back (on a worker). Ends with the
// program's exit code.
class HostSession : public QObject {
    Q_OBJECT
public:
    HostSession(PhotoLibrary &library, PhotoImageManager &images, PhotoEditingController &controller,
                const PhotoAsset &asset);
    ~HostSession() override;

    void start();
    // Tells the user the photo (by its name) could not be opened for editing, and why (the
    // reason also on stderr).
    static void showOpeningFailure(const QString &photoName, const QString &reason);
    // Takes the window down (and with it its hold on the editor's view).
    void closeWindow();

Q_SIGNALS:
    void ended(int exitCode);

private:
    void inputArrived(Result<PhotoEditingInput> input);
    void placeholderArrived(const QImage &image);
    void startWhenReady();

    PhotoLibrary &m_library;
    PhotoImageManager &m_images;
    PhotoEditingController &m_controller;
    PhotoAsset m_asset;
    std::optional<PhotoEditingInput> m_input;
    std::optional<QImage> m_placeholder;
    std::unique_ptr<PhotoEditingHost> m_window;
    bool m_ending = false;
};
