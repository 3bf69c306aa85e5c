#pragma once

#include <QUrl>

// The one form in which the viewer keeps and compares file URLs: the local path cleaned of
// "." and ".." and doubled separators, symbolic links left as they are. Other URLs (photo
// URLs) come back unchanged.
QUrl standardizedFileURL(const QUrl &url);
