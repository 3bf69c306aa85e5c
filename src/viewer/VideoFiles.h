#pragma once

#include "files/AudiovisualTypes.h"

#include <QUrl>

// Whether a URL names a video we play, judged by the file name's type, so a missing file named
// ".mp4" is a video. A photo URL never is (its asset decides that). Any thread.
bool isVideo(const QUrl &url);
