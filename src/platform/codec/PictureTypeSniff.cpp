// Content sniffing: which picture type some bytes are, from the bytes alone.
#include "platform/codec/CodecEngine.h"
#include "platform/codec/ExifFacts.h"
#include "platform/codec/PictureType.h"

#include <QMimeDatabase>

#include <cstring>

namespace {

// Compares with memcmp over an explicit length, so a signature may hold zero bytes, as "IIU\0"
// does. The size test comes first, so data too short for the signature is simply no match.
bool startsWith(const QByteArray &bytes, qsizetype at, const char *magic, qsizetype length)
{
    return bytes.size() >= at + length && std::memcmp(bytes.constData() + at, magic, size_t(length)) == 0;
}

// ISO base media files: the brands of the leading ftyp box.
QString heifFamily(const QByteArray &bytes)
{
    // The box type sits at offset 4, after a 32-bit length. Sixteen bytes are needed to reach past
    // the major brand and the minor version.
    if (!startsWith(bytes, 4, "ftyp", 4) || bytes.size() < 16)
        return {};
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    // Big-endian length. Bytes 00 00 00 18 give 24: the major brand is read at 8, the version at
    // 12 is skipped, and compatible brands are read at 16 and 20. The casts come before the shifts
    // so that a high first byte cannot overflow an int.
    quint64 boxSize = (quint64(p[0]) << 24) | (quint64(p[1]) << 16) | (quint64(p[2]) << 8) | p[3];
    // A length below 16 or beyond the data cannot bound the list, so at most the first 64 bytes
    // are scanned instead.
    if (boxSize < 16 || boxSize > quint64(bytes.size()))
        boxSize = quint64(std::min<qsizetype>(bytes.size(), 64));
    QList<QByteArray> brands{bytes.mid(8, 4)};
    for (quint64 at = 16; at + 4 <= boxSize; at += 4)
        brands.append(bytes.mid(qsizetype(at), 4));
    auto any = [&](std::initializer_list<const char *> names) {
        for (const char *name : names)
            if (brands.contains(QByteArray(name)))
                return true;
        return false;
    };
    if (brands.first() == "crx ")
        return QStringLiteral("com.canon.cr3-raw-image");
    // The codec-specific brands go before the general "mif1" and "msf1", since a file can list
    // both. One with "avif" and "mif1" is reported as AVIF, not HEIF.
    if (any({"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"}))
        return PictureType::heic();
    if (any({"avif", "avis"}))
        return PictureType::avif();
    if (any({"mif1", "msf1"}))
        return PictureType::heif();
    return {};
}

} // namespace

QString PictureType::identifierForBytes(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return {};
    if (startsWith(bytes, 0, "\xFF\xD8\xFF", 3))
        return jpeg();
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1A\n", 8))
        return png();
    if (startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6))
        return gif();
    // Bytes 4 to 7 hold the RIFF length, which varies, so the two halves of the signature are
    // matched separately.
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4))
        return webp();
    if (startsWith(bytes, 0, "FUJIFILMCCD-RAW", 15))
        return QStringLiteral("com.fuji.raw-image");
    if (startsWith(bytes, 0, "IIRO", 4) || startsWith(bytes, 0, "IIRS", 4) || startsWith(bytes, 0, "MMOR", 4))
        return QStringLiteral("com.olympus.raw-image");
    if (startsWith(bytes, 0, "IIU\0", 4))
        return QStringLiteral("com.panasonic.rw2-raw-image");
    if (startsWith(bytes, 0, "II*\0", 4) || startsWith(bytes, 0, "MM\0*", 4)) {
        // Raws first: most camera raws are TIFF files whose first directory is a small preview.
        if (startsWith(bytes, 8, "CR\x02", 3))
            return QStringLiteral("com.canon.cr2-raw-image");
        const ExifFacts facts = ExifFacts::read(bytes);
        // Asked before the maker test, because a DNG can name a camera maker too and must keep its
        // own identifier.
        if (facts.hasDngVersion)
            return dng();
        // Only a TIFF that names a maker is put to the raw library; when that gives no identifier,
        // the file counts as plain TIFF.
        if (facts.hasMake) {
            const QString raw = CodecEngine::get().rawIdentifier(bytes);
            if (!raw.isEmpty())
                return raw;
        }
        return tiff();
    }
    if (startsWith(bytes, 0, "II+\0", 4) || startsWith(bytes, 0, "MM\0+", 4))
        return tiff();
    if (const QString heif = heifFamily(bytes); !heif.isEmpty())
        return heif;
    // Two letters are weak evidence, so the data must also be long enough for a 14-byte file
    // header and the smallest 12-byte info header.
    if (startsWith(bytes, 0, "BM", 2) && bytes.size() >= 26)
        return bmp();
    if (startsWith(bytes, 0, "\0\0\1\0", 4))
        return ico();
    // Anything else: whatever the MIME database recognises by content, mapped into our table.
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForData(bytes);
    // The default type is the database's answer for unrecognised data, so it counts as no picture.
    if (!mime.isValid() || mime.isDefault())
        return {};
    if (auto type = ContentType::fromMimeType(mime.name()))
        return type->identifier;
    // The database's main name for a type may differ from the one in our table, so its other names
    // are tried before giving up.
    for (const QString &alias : mime.aliases())
        if (auto type = ContentType::fromMimeType(alias))
            return type->identifier;
    return {};
}
