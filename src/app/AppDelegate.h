#pragma once

#include "editor/SettingToggles.h"
#include "platform/Result.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The application delegate. Its open operations are static: the launch plan, the services, the
// menus and the editor window (through EditorShell) share them. Folder listings and video reads
// run on user-initiated workers with copies of what they need; documents, windows and alerts
// are made on the main thread. A fallback, where one is given, is called instead of the alert
// or error the user would otherwise see. Main thread.
class AppDelegate {
public:
    using Fallback = std::function<void()>;

    // Fills the shell table's open entries (chooseFolderToBrowse, openURLs, openFolder,
    // openVideo, openUntitledDocument, openImageAsNewPicture) with these operations, keeping
    // its other entries.
    static void installShellOperations();

    // The first 50 URLs, each started in order without waiting for the others: a folder is
    // browsed from its first picture, a video opens as a video, anything else (photo URLs
    // included) through the document controller, whose errors are presented.
    static void openURLs(const QList<QUrl> &urls);
    static constexpr int maximumURLs = 50;

    // Lists the folder (videos too when the setting says so) and opens its first file; a
    // picture's windows then enter viewer mode. A folder without pictures shows an alert, one
    // that cannot be listed its error (or the fallback instead of either).
    static void openFolder(const QUrl &folder, Fallback fallback = {});

    // The open panel for a folder to browse (or the fallback chooser without a panel).
    static void chooseFolderToBrowse();

    // A new untitled document in its window; a failure is presented.
    static void openUntitledDocument();

    // Brings forward the document showing the video (by its source URL), or reads it and shows
    // it in a new untitled document; a failure is presented (or the fallback called).
    static void openVideo(const QUrl &url, Fallback fallback = {});

    // The image as a new untitled picture named `name`, edited at once (closing it asks to
    // save), first saved into `folder`; the hand or a selection tool becomes the brush.
    static void openImageAsNewPicture(const QImage &image, const QString &name, const std::optional<QUrl> &folder);

    // The New Image dialog (application-modal), proposing the size of the clipboard's picture,
    // else 800 × 600; "OK" opens a blank picture of the chosen size and background whose first
    // save proposes `folder`, and the hand becomes the brush. Cancel changes nothing.
    // (AppDelegateNewImage.cpp)
    static void runNewImageDialog(const std::optional<QUrl> &folder = std::nullopt);
    // A new picture that is the clipboard's; a beep without one.
    static void newFromClipboard();

    // Flips a Boolean setting of the shared settings through its setter, which stores it.
    static void toggleSetting(BoolSetting setting);

private:
    // What opening a folder does on the main thread with what the worker listed.
    static void openListed(const QUrl &folder, const Result<QList<QUrl>> &listed, const Fallback &fallback);
    static void openFirstFile(const QUrl &file);
};
