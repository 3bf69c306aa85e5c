#pragma once

#include "viewer/FilePromise.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;

// What an editor window takes from a drag's data or from the clipboard's. Main thread (the
// data of a drag or of the clipboard belongs to it).

// The local files of "text/uri-list", in their order; URLs of other schemes and files of other
// machines are left out. Empty without a list.
QList<QUrl> pasteboardFileURLs(const QMimeData *data);

// The files the data promises to write when dropped: always empty, since X11 and Wayland drags
// carry no promises.
QList<FilePromise> pasteboardFilePromises(const QMimeData *data);

// The first image of "image/png" data, else of "image/tiff" data; nothing else is read. Data
// that does not decode counts as absent.
std::optional<QImage> pasteboardImage(const QMimeData *data);

// Image 0 of picture bytes from outside, decoded by the codec within its size limits (checked
// in the headers before anything is allocated), upright and premultiplied; none when they do
// not decode.
std::optional<QImage> decodePastedPicture(const QByteArray &bytes);

// The data types an editor window accepts in a drag: file URLs, PNG and TIFF. Built once.
const QStringList &editorDragTypes();
