#pragma once

#include "platform/codec/ContentType.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file types the program reads and writes, named by their type identifiers.
namespace PictureType {

// The one type the program declares itself: the layer package.
inline constexpr char16_t layerPackageIdentifier[] = u"com.lowmarsh.kolvane.layers";
QString layerPackage();

QString png();
QString jpeg();
QString tiff();
QString bmp();
QString gif();
QString heic();
QString heif();
QString avif();
QString webp();
QString ico();
QString dng();

// The type identifier of picture bytes, judged from their content only (never a file name);
// the empty text when the bytes are no picture type we know. Camera raws that are TIFF
// inside (DNG, NEF, ARW, CR2 …) are told apart from plain TIFF files here.
QString identifierForBytes(const QByteArray &bytes);

} // namespace PictureType

// The seven types a document can write, in the order of the save panel's type menu: layer
// package, PNG, JPEG, HEIC, TIFF, GIF, BMP.
const QStringList &writableTypes();

// The six flat picture types: writableTypes without the layer package.
const QStringList &flatWritableTypes();

// The content type for an identifier; the PNG content type when the identifier is unknown.
ContentType contentTypeForIdentifier(const QString &identifier);

// The file-name extension for an identifier: "kvp" for the layer package, "jpg" for JPEG, the
// type's preferred extension otherwise, and "png" when there is none.
QString fileExtensionForType(const QString &identifier);

// The title shown for an identifier in menus, prompts and sheets.
QString typeTitle(const QString &identifier);
