#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <optional>

// The clipboard as the editor's commands and the application's New Image and New from
// Clipboard use it: always QClipboard::Clipboard, never the X11 selection. Main thread.

// The picture on the clipboard: PNG data, else TIFF data, else data of another picture type
// the codec reads, each as its first image through the codec (the decoder helpers in the
// program). None when there is none or the codec refuses it all.
std::optional<QImage> imageFromPasteboard();

// The same in two halves, for a decode off the main thread: the data of those types on the
// clipboard, in the order they are tried (main thread; copies, free to go to any thread), and the
// first image of the first of them that decodes (any thread).
QList<QByteArray> pasteboardPictureData();
std::optional<QImage> decodeFirstPicture(const QList<QByteArray> &candidates);

// Replaces the clipboard's content with the picture as PNG (straight RGBA, quickly compressed)
// and as TIFF (LZW), each only when it encodes, and nothing else, no metadata either. The old
// content goes in any case.
void copyImageToPasteboard(const QImage &picture);
