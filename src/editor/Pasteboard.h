#pragma once

#include <QImage>

#include <optional>

// The clipboard as the editor's commands and the application's New Image and New from
// Clipboard use it: always QClipboard::Clipboard, never the X11 selection. Main thread.

// The picture on the clipboard: PNG data, else TIFF data, else data of another picture type
// the codec reads, each as its first image through the codec; else Qt's own image of the data
// at its natural size. None when there is none.
std::optional<QImage> imageFromPasteboard();

// Replaces the clipboard's content with the picture as PNG (straight RGBA, quickly compressed)
// and as TIFF (LZW), each only when it encodes, and nothing else, no metadata either. The old
// content goes in any case.
void copyImageToPasteboard(const QImage &picture);
