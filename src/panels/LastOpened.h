#pragma once

#include <QUrl>

#include <optional>

class DefaultsStore;

// The last picture a window showed, kept for the next launch and the welcome card: the URL
// under LMLastOpened (a file, photo or video URL) and, for files only, the path under
// LMLastPicture. Both on the given defaults store, the running program's when none.

// Writes LMLastOpened = the URL's text and, for a file URL, LMLastPicture = its path.
void rememberLastOpened(const QUrl &url, DefaultsStore *store = nullptr);

// LMLastOpened as a URL; else a file URL of LMLastPicture's path; none with neither.
std::optional<QUrl> lastOpenedURL(const DefaultsStore *store = nullptr);

// The folder of LMLastPicture's path; none without the key. (The welcome card's "Back to" link;
// the folder need not exist any more.)
std::optional<QUrl> lastPictureFolder(const DefaultsStore *store = nullptr);

// The "Back to" link: LMLastPicture opens again through the shell when something is there (a
// picture, a video, or a folder, which is browsed); when it is gone, its folder is browsed
// from its first picture. Without the key, nothing.
void reopenLastPicture(const DefaultsStore *store = nullptr);
