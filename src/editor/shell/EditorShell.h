#pragma once

#include "objects/Tool.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QMenu;
class QObject;

// The shell's operations that the editor window and its panels call, filled in by the
// application at start. An entry left empty does nothing (and gives no menu). Main thread only.
struct EditorShell {
    // The panel for choosing a folder to browse, then browsing it.
    std::function<void()> chooseFolderToBrowse;
    // Opens up to 50 URLs in order: folders are browsed, videos open as videos, the rest
    // through the document controller.
    std::function<void(const QList<QUrl> &urls)> openURLs;
    // Browses a folder from its first picture.
    std::function<void(const QUrl &folder)> openFolder;
    // Brings forward the document showing the video, or opens it.
    std::function<void(const QUrl &video)> openVideo;
    std::function<void()> openUntitledDocument;
    // The image as a new untitled picture with that name, saving into `folder` by default.
    std::function<void(const QImage &image, const QString &name, const std::optional<QUrl> &folder)>
        openImageAsNewPicture;
    // The canvas context menu for the tool, its items aimed at `controller` (the editor
    // window's controller); the caller pops it up and deletes it.
    std::function<QMenu *(Tool tool, QObject *controller)> canvasContextMenu;
    // The Photos Library window at a photo of an album (either may be empty).
    std::function<void(const QString &asset, const QString &album)> showPhotosLibrary;
    // Closes the Photos Library window as its close button would, when it is open; nothing
    // otherwise.
    std::function<void()> closePhotosLibrary;

    // The installed table; empty until the application installs one.
    static const EditorShell &shared();
    // Installs `shell` and returns the table it replaces.
    static EditorShell install(EditorShell shell);

    // Calls an entry of the installed table; nothing (or no result) when it is empty.
    template <typename Entry, typename... Args>
    static auto call(Entry EditorShell::*entry, Args &&...args)
    {
        const Entry &function = shared().*entry;
        using ResultType = decltype(function(std::forward<Args>(args)...));
        if constexpr (std::is_void_v<ResultType>) {
            if (function)
                function(std::forward<Args>(args)...);
        } else {
            return function ? function(std::forward<Args>(args)...) : ResultType{};
        }
    }
};
