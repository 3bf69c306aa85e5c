#pragma once

#include <QImage>

#include <optional>

// The clipboard as the editor's commands and the application's New Image and New from
// Clipboard use it: always QClipboard::Clipboard, never the X11 selection. Main thread.

// The picture on the clipboard: PNG data, else TIFF data, else data of another picture type
// the codec reads, each as its first image through the codec (the decoder helpers in the
// program). None when there is none or the codec refuses it all.
std::optional<QImage> imageFromPasteboard();

// Replaces the clipboard's content with the picture as PNG (straight RGBA, quickly compressed)
// and as TIFF (LZW), each only when it encodes, and nothing else, no metadata either. The old
// content goes in any case.
void copyImageToPasteboard(const QImage &picture);
