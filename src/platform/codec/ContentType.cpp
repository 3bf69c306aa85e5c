/*
 * Finds a file type by identifier, extension or MIME type in one fixed table, and tells whether
 * one type conforms to another by following parent identifiers. The table is built on the first
 * look-up: a list of entries and three hashes that hold positions in it. Each look-up goes through
 * one hash and returns a copy of the entry, so callers cannot change the table. The order of the
 * entries matters, as all() shows it and the first entry to name an extension or MIME type keeps
 * it.
 */
#include "platform/codec/ContentType.h"

#include <QHash>

namespace {

// The hashes hold positions in `types`, not pointers, because the list may move its elements while
// it grows.
struct Table {
    QList<ContentType> types;
    QHash<QString, qsizetype> byIdentifier;
    QHash<QString, qsizetype> byExtension;
    QHash<QString, qsizetype> byMime;
};

// The static is initialised once, even when several threads make the first look-up together. It is
// const from then on, so reading it needs no lock.
const Table &table()
{
    static const Table built = [] {
        Table t;
        // Extensions and MIME types must be passed in lower case: the look-ups lower-case what
        // they are asked for, but the keys are stored as given here.
        auto add = [&t](const char *identifier, QStringList parents, QStringList extensions,
                        const char *mime, const char *description) {
            ContentType type;
            type.identifier = QString::fromLatin1(identifier);
            type.parents = std::move(parents);
            type.extensions = std::move(extensions);
            type.preferredExtension = type.extensions.isEmpty() ? QString() : type.extensions.first();
            type.mimeType = QString::fromLatin1(mime);
            type.description = QString::fromUtf8(description);
            // Taken before the append below, so it is the position the entry is about to get:
            // public.item has 0, public.content 1, public.data 2.
            const qsizetype index = t.types.size();
            // Identifiers must be unique, as insert replaces an earlier position under the same
            // key.
            t.byIdentifier.insert(type.identifier, index);
            for (const QString &extension : type.extensions)
                if (!t.byExtension.contains(extension))
                    t.byExtension.insert(extension, index);
            // Types without a MIME type stay out of this hash, so an empty string finds none of
            // them.
            if (!type.mimeType.isEmpty() && !t.byMime.contains(type.mimeType))
                t.byMime.insert(type.mimeType, index);
            t.types.append(type);
        };
        const QStringList image{QStringLiteral("public.image")};
        // Camera formats reach public.image in two steps, through public.camera-raw-image.
        const QStringList raw{QStringLiteral("public.camera-raw-image")};
        // The general types come first. Parents are plain names resolved when conformsTo runs, so
        // a child may also stand before its parent.
        add("public.item", {}, {}, "", "item");
        add("public.content", {}, {}, "", "content");
        add("public.data", {QStringLiteral("public.item")}, {}, "application/octet-stream", "data");
        add("public.image", {QStringLiteral("public.data"), QStringLiteral("public.content")}, {},
            "", "image");
        add("public.audiovisual-content", {QStringLiteral("public.data"), QStringLiteral("public.content")},
            {}, "", "audiovisual content");
        add("public.movie", {QStringLiteral("public.audiovisual-content")}, {}, "", "movie");
        add("public.png", image, {QStringLiteral("png")}, "image/png", "PNG image");
        add("public.jpeg", image, {QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("jpe")},
            "image/jpeg", "JPEG image");
        add("public.tiff", image, {QStringLiteral("tiff"), QStringLiteral("tif")}, "image/tiff",
            "TIFF image");
        add("com.microsoft.bmp", image, {QStringLiteral("bmp"), QStringLiteral("dib")}, "image/bmp",
            "Windows bitmap image");
        add("com.compuserve.gif", image, {QStringLiteral("gif")}, "image/gif", "GIF image");
        add("public.heif", image, {QStringLiteral("heif"), QStringLiteral("hif")}, "image/heif",
            "HEIF image");
        // A sibling of public.heif, not a child: a HEIC type does not conform to public.heif.
        add("public.heic", image, {QStringLiteral("heic")}, "image/heic", "HEIF image");
        add("public.avif", image, {QStringLiteral("avif")}, "image/avif", "AVIF image");
        add("org.webmproject.webp", image, {QStringLiteral("webp")}, "image/webp", "WebP image");
        add("com.microsoft.ico", image, {QStringLiteral("ico")}, "image/vnd.microsoft.icon",
            "Windows icon image");
        add("public.camera-raw-image", image, {}, "", "raw image");
        add("com.adobe.raw-image", raw, {QStringLiteral("dng")}, "image/x-adobe-dng",
            "Digital negative raw image");
        add("com.nikon.raw-image", raw, {QStringLiteral("nef")}, "image/x-nikon-nef", "Nikon raw image");
        add("com.nikon.nrw-raw-image", raw, {QStringLiteral("nrw")}, "image/x-nikon-nrw",
            "Nikon raw image");
        add("com.sony.arw-raw-image", raw, {QStringLiteral("arw")}, "image/x-sony-arw", "Sony raw image");
        add("com.canon.cr2-raw-image", raw, {QStringLiteral("cr2")}, "image/x-canon-cr2",
            "Canon raw image");
        add("com.canon.cr3-raw-image", raw, {QStringLiteral("cr3")}, "image/x-canon-cr3",
            "Canon raw image");
        add("com.olympus.raw-image", raw, {QStringLiteral("orf")}, "image/x-olympus-orf",
            "Olympus raw image");
        add("com.panasonic.rw2-raw-image", raw, {QStringLiteral("rw2")}, "image/x-panasonic-rw2",
            "Panasonic raw image");
        add("com.fuji.raw-image", raw, {QStringLiteral("raf")}, "image/x-fuji-raf", "Fujifilm raw image");
        add("com.pentax.raw-image", raw, {QStringLiteral("pef")}, "image/x-pentax-pef",
            "Pentax raw image");
        add("public.mpeg-4", {QStringLiteral("public.movie")}, {QStringLiteral("mp4")}, "video/mp4",
            "MPEG-4 movie");
        add("com.apple.quicktime-movie", {QStringLiteral("public.movie")}, {QStringLiteral("mov")},
            "video/quicktime", "QuickTime movie");
        // Our own package; declared with no parent type.
        add("com.lowmarsh.kolvane.layers", {}, {QStringLiteral("kvp")}, "application/x-kolvane-layers",
            "Kolvane Package (.kvp)");
        return t;
    }();
    return built;
}

} // namespace

std::optional<ContentType> ContentType::fromIdentifier(const QString &identifier)
{
    const Table &t = table();
    const auto it = t.byIdentifier.constFind(identifier);
    if (it == t.byIdentifier.constEnd())
        return std::nullopt;
    return t.types.at(*it);
}

// Takes the extension without its dot: "JPG" finds public.jpeg, ".jpg" finds nothing.
std::optional<ContentType> ContentType::fromExtension(const QString &extension)
{
    const Table &t = table();
    const auto it = t.byExtension.constFind(extension.toLower());
    if (it == t.byExtension.constEnd())
        return std::nullopt;
    return t.types.at(*it);
}

// The whole string must match apart from case, so a MIME type with parameters after it is not
// found.
std::optional<ContentType> ContentType::fromMimeType(const QString &mimeType)
{
    const Table &t = table();
    const auto it = t.byMime.constFind(mimeType.toLower());
    if (it == t.byMime.constEnd())
        return std::nullopt;
    return t.types.at(*it);
}

const QList<ContentType> &ContentType::all()
{
    return table().types;
}

// Searches depth first: com.nikon.raw-image asked for public.data goes through
// public.camera-raw-image and public.image to public.data. The parents in the table must not form
// a loop, or the recursion would not end.
bool ContentType::conformsTo(const QString &other) const
{
    if (identifier == other)
        return true;
    // The table is a shallow tree, so a plain walk up the parents is enough.
    for (const QString &parent : parents) {
        // A parent that is not in the table is passed over, even when its name equals `other`.
        const auto type = fromIdentifier(parent);
        if (type && type->conformsTo(other))
            return true;
    }
    return false;
}
