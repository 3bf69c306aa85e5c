/*
 * Names the picture types by identifier and answers, for an identifier, which content type, file
 * extension and title go with it. Identifiers are compared exactly, letter case included. An
 * identifier ContentType does not know still gets an answer: PNG as content type and extension,
 * and the identifier itself as title.
 */
#include "platform/codec/PictureType.h"

namespace PictureType {

QString layerPackage() { return QString::fromUtf16(layerPackageIdentifier); }
QString png() { return QStringLiteral("public.png"); }
QString jpeg() { return QStringLiteral("public.jpeg"); }
QString tiff() { return QStringLiteral("public.tiff"); }
QString bmp() { return QStringLiteral("com.microsoft.bmp"); }
QString gif() { return QStringLiteral("com.compuserve.gif"); }
QString heic() { return QStringLiteral("public.heic"); }
QString heif() { return QStringLiteral("public.heif"); }
QString avif() { return QStringLiteral("public.avif"); }
QString webp() { return QStringLiteral("org.webmproject.webp"); }
QString ico() { return QStringLiteral("com.microsoft.ico"); }
QString dng() { return QStringLiteral("com.adobe.raw-image"); }

} // namespace PictureType

const QStringList &writableTypes()
{
    // The layer package must stay first: flatWritableTypes() drops the first entry by position,
    // not by name.
    static const QStringList types{PictureType::layerPackage(), PictureType::png(), PictureType::jpeg(),
                                   PictureType::heic(), PictureType::tiff(), PictureType::gif(),
                                   PictureType::bmp()};
    return types;
}

const QStringList &flatWritableTypes()
{
    static const QStringList types = writableTypes().mid(1);
    return types;
}

ContentType contentTypeForIdentifier(const QString &identifier)
{
    if (auto type = ContentType::fromIdentifier(identifier))
        return *type;
    // Dereferenced without a check, so ContentType has to keep an entry for PNG.
    return *ContentType::fromIdentifier(PictureType::png());
}

QString fileExtensionForType(const QString &identifier)
{
    // The layer package and JPEG are answered before the lookup, so their extensions do not depend
    // on what ContentType prefers.
    if (identifier == PictureType::layerPackage())
        return QStringLiteral("kvp");
    if (identifier == PictureType::jpeg())
        return QStringLiteral("jpg");
    const auto type = ContentType::fromIdentifier(identifier);
    if (!type || type->preferredExtension.isEmpty())
        return QStringLiteral("png");
    return type->preferredExtension;
}

QString typeTitle(const QString &identifier)
{
    // Covers the same seven types as writableTypes(); a type added there without an entry here
    // would show ContentType's description. These titles win over that description.
    static const QList<std::pair<QString, QString>> fixed{
        {PictureType::layerPackage(), QStringLiteral("Kolvane Package (.kvp)")},
        {PictureType::png(), QStringLiteral("PNG")},
        {PictureType::jpeg(), QStringLiteral("JPEG")},
        {PictureType::tiff(), QStringLiteral("TIFF")},
        {PictureType::bmp(), QStringLiteral("BMP")},
        {PictureType::gif(), QStringLiteral("GIF")},
        {PictureType::heic(), QStringLiteral("HEIC")},
    };
    for (const auto &[id, title] : fixed)
        if (id == identifier)
            return title;
    // Reached by types outside the table, such as WebP or camera raws.
    const auto type = ContentType::fromIdentifier(identifier);
    if (!type || type->description.isEmpty())
        return identifier;
    return type->description;
}
