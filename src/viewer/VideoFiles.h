#pragma once

#include <QUrl>

// Whether folder listings take in videos: the Boolean stored under "LMIncludeVideos" in the
// settings' defaults store, read from the store itself (not through the settings object, which
// lives on the main thread); true when the key is absent or holds anything else. Any thread.
bool includeVideosSetting();

// Whether a URL names a video we play, judged by the file name's type, so a missing file named
// ".mp4" is a video. A photo URL never is (its asset decides that). Any thread.
bool isVideo(const QUrl &url);
