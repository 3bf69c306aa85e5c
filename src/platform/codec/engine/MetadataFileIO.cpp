/*
 * Reads metadata out of picture files and writes it into finished JPEG, PNG and TIFF files, all in
 * memory. Reading tries libheif first, then a GIF block walker, and leaves other formats to Exiv2;
 * the blocks found are merged by combined, where XMP outranks EXIF and EXIF outranks IPTC. Writing
 * goes through writeXmp, and a JPEG that fails there by an exception is retried with its largest
 * properties left out. The functions that call Exiv2's readers, parsers or writers hold the
 * toolkit lock meanwhile, while the helpers they call rely on the caller having taken it.
 */
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/engine/BuiltInCodec.h"

#include "platform/codec/InProcessDecoding.h"
#include "platform/codec/MetadataExiv2.h"
#include "platform/codec/WrittenMetadata.h"
#include "platform/codec/XmpEnvironment.h"

#include <libheif/heif.h>

#include <memory>
#include <limits>
#include <set>
#include <vector>
#include <string>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// The file's own XMP first; EXIF and IPTC facts fill in the properties it lacks.
std::optional<ImageMetadata> combined(const Exiv2::ExifData &exif, const Exiv2::IptcData &iptc,
                                      const Exiv2::XmpData &xmp)
{
    Exiv2::XmpData result = xmp;
    metadata_detail::keepCustomPrefix(result);
    // Presence is judged by top-level key, so a property found in the XMP is kept whole and is not
    // mixed with nested parts converted from elsewhere.
    std::set<std::string> present;
    for (auto it = result.begin(); it != result.end(); ++it)
        present.insert(metadata_detail::topLevelKey(it->key()));

    auto mergeConverted = [&](const Exiv2::XmpData &converted) {
        // New keys are gathered apart until the pass ends. Were they put into present at once, the
        // second entry of a property spanning several would look like a duplicate and be lost.
        std::set<std::string> added;
        for (auto it = converted.begin(); it != converted.end(); ++it) {
            const std::string top = metadata_detail::topLevelKey(it->key());
            if (present.count(top))
                continue;
            added.insert(top);
            result.add(*it);
        }
        present.insert(added.begin(), added.end());
    };

    // EXIF is merged before IPTC, and its keys then count as present, so where both supply a
    // property the EXIF value stays.
    if (!exif.empty()) {
        Exiv2::XmpData converted;
        Exiv2::copyExifToXmp(exif, converted);
        mergeConverted(converted);
    }
    if (!iptc.empty()) {
        Exiv2::XmpData converted;
        Exiv2::copyIptcToXmp(iptc, converted);
        mergeConverted(converted);
    }
    return ImageMetadata::fromXmpData(result);
}

const Exiv2::byte *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const Exiv2::byte *>(data.constData());
}

// An EXIF block as containers hand it out, reduced to what starts at the TIFF header. HEIF
// items start with a 4-byte big-endian offset to the header; JPEG segments with "Exif\0\0".
QByteArray tiffPart(const QByteArray &block)
{
    // Both byte orders are accepted, big-endian "MM" and little-endian "II". The size test comes
    // first, so a block shorter than four bytes is simply not a TIFF header.
    auto isTiff = [](const QByteArray &bytes, qsizetype at) {
        return bytes.size() >= at + 4
            && (bytes.mid(at, 4) == QByteArrayLiteral("MM\0*") || bytes.mid(at, 4) == QByteArrayLiteral("II*\0"));
    };
    if (isTiff(block, 0))
        return block;
    if (block.startsWith(QByteArrayLiteral("Exif\0\0")))
        return block.mid(6);
    if (block.size() >= 8) {
        const auto *u = reinterpret_cast<const unsigned char *>(block.constData());
        // The offset counts from the end of its own four bytes. With an offset of 6 in a block of
        // 100 bytes, 6 is below 96 and the result starts at byte 10. An offset of 0 leads to byte
        // 4, where an "Exif" prefix may still have to be removed. The block has at least 8 bytes
        // here, so the subtraction cannot wrap.
        const quint64 offset = (quint64(u[0]) << 24) | (quint64(u[1]) << 16) | (quint64(u[2]) << 8) | u[3];
        if (offset < quint64(block.size()) - 4) {
            const QByteArray rest = block.mid(4 + static_cast<qsizetype>(offset));
            if (isTiff(rest, 0))
                return rest;
            if (rest.startsWith(QByteArrayLiteral("Exif\0\0")))
                return rest.mid(6);
        }
    }
    // An unrecognised layout is handed back unchanged, which leaves the verdict to the EXIF
    // parser.
    return block;
}

// HEIF files through libheif: the XMP library's own HEIF reader misses the metadata items of
// many files, so it is only the fallback for other ISO media files.
std::optional<std::optional<ImageMetadata>> heifMetadata(const QByteArray &fileBytes)
{
    // The two optionals carry different answers. An empty outer one means this is not a file
    // libheif supports, so the caller goes on to other readers; a filled outer one with an empty
    // inner one means it is such a file but yielded no metadata, and the caller stops there.
    const auto *data = reinterpret_cast<const uint8_t *>(fileBytes.constData());
    // heif_check_filetype takes its length as an int, so larger files are turned away before the
    // cast.
    if (fileBytes.size() < 12 || fileBytes.size() > std::numeric_limits<int>::max()
        || heif_check_filetype(data, static_cast<int>(fileBytes.size())) != heif_filetype_yes_supported)
        return std::nullopt;

    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context)
        return std::optional<ImageMetadata>();
    // libheif reads straight from the caller's bytes, so fileBytes has to stay alive and unchanged
    // for as long as the context exists.
    if (heif_context_read_from_memory_without_copy(context.get(), data, static_cast<size_t>(fileBytes.size()), nullptr).code
        != heif_error_Ok)
        return std::optional<ImageMetadata>();
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return std::optional<ImageMetadata>();
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);

    const int count = heif_image_handle_get_number_of_metadata_blocks(handle.get(), nullptr);
    if (count <= 0)
        return std::optional<ImageMetadata>();
    // At most 64 blocks are looked at, however many the file claims; listed then holds the number
    // of IDs really filled in.
    std::vector<heif_item_id> ids(static_cast<std::size_t>(std::min(count, 64)));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), nullptr, ids.data(),
                                                                        static_cast<int>(ids.size()));
    QByteArray exif;
    QByteArray xmp;
    for (int i = 0; i < listed; ++i) {
        const size_t size = heif_image_handle_get_metadata_size(handle.get(), ids[static_cast<std::size_t>(i)]);
        // A block can never be larger than the file that holds it.
        if (size == 0 || size > static_cast<size_t>(fileBytes.size()))
            continue;
        const QByteArray type = heif_image_handle_get_metadata_type(handle.get(), ids[static_cast<std::size_t>(i)]);
        const QByteArray content =
            heif_image_handle_get_metadata_content_type(handle.get(), ids[static_cast<std::size_t>(i)]);
        const bool isExif = type == "Exif";
        const bool isXmp = type == "mime" && content == "application/rdf+xml";
        // The first non-empty block of each kind wins. A second EXIF block is skipped because exif
        // is already filled, and blocks of other kinds fail both tests.
        if ((!isExif || !exif.isEmpty()) && (!isXmp || !xmp.isEmpty()))
            continue;
        QByteArray block(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(handle.get(), ids[static_cast<std::size_t>(i)], block.data()).code
            != heif_error_Ok)
            continue;
        (isExif ? exif : xmp) = block;
    }
    return metadataFromBlocks(exif, xmp);
}

// The XMP packet of a GIF file: an application extension "XMP DataXMP" whose data is the raw
// packet (followed by a 258-byte trailer that keeps sub-block readers in step). Walks the
// blocks so that image data is never mistaken for the extension. Empty when there is none.
QByteArray gifXmpPacket(const QByteArray &bytes)
{
    // Bytes are read as unsigned, since a plain char of 0x80 or more could turn negative and spoil
    // the lengths and comparisons.
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const qsizetype size = bytes.size();
    if (size < 13 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        return {};
    // The signature takes 6 bytes and the screen descriptor 7. A global colour table may follow,
    // with three bytes a colour: when the low bits are 7 it holds 256 colours, so pos becomes 13 +
    // 768 = 781.
    qsizetype pos = 13;
    if (at(10) & 0x80)
        pos += 3 * (qsizetype(1) << ((at(10) & 0x07) + 1));
    // Returns the position after the zero-length block that ends the chain, or -1 when the data
    // runs out first, which also ends the main loop.
    auto skipSubBlocks = [&](qsizetype p) -> qsizetype {
        while (p < size) {
            const unsigned length = at(p);
            ++p;
            if (length == 0)
                return p;
            p += length;
        }
        return -1;
    };
    while (pos >= 0 && pos < size) {
        const unsigned char introducer = at(pos);
        if (introducer == 0x3B)
            break;
        if (introducer == 0x21) {
            if (pos + 2 >= size)
                break;
            // The length byte 11 precedes the identifier, so the name starts at pos + 3 and the
            // packet at pos + 14.
            if (at(pos + 1) == 0xFF && at(pos + 2) == 11 && bytes.mid(pos + 3, 11) == "XMP DataXMP") {
                const qsizetype start = pos + 14;
                // The packet is not split into sub-blocks, so its end is found by searching for
                // the 12-character closing tag rather than by following lengths.
                const qsizetype meta = bytes.indexOf("</x:xmpmeta>", start);
                if (meta < 0)
                    return {};
                qsizetype end = meta + 12;
                const qsizetype trailer = bytes.indexOf("<?xpacket end=", end);
                // The closing processing instruction is included when it begins within 65536 bytes
                // of the tag; a match further away is taken to belong to something else.
                if (trailer >= 0 && trailer - end < 65536) {
                    const qsizetype close = bytes.indexOf("?>", trailer);
                    if (close >= 0)
                        end = close + 2;
                }
                return bytes.mid(start, end - start);
            }
            // Other extensions are passed over: the two bytes skipped are the introducer and the
            // label, and the sub-blocks follow them.
            pos = skipSubBlocks(pos + 2);
        } else if (introducer == 0x2C) {
            if (pos + 10 > size)
                break;
            // An image descriptor is 10 bytes long with its introducer, and its last byte tells
            // whether a local colour table follows, sized like the global one.
            const unsigned char packed = at(pos + 9);
            pos += 10;
            if (packed & 0x80)
                pos += 3 * (qsizetype(1) << ((packed & 0x07) + 1));
            pos = skipSubBlocks(pos + 1);  // after the LZW minimum code size
        } else {
            // At an unknown byte the block structure is lost, so the walk stops instead of
            // guessing where the next block begins.
            break;
        }
    }
    return {};
}

}  // namespace

std::optional<ImageMetadata> InProcessDecoding::readPictureMetadata(const QByteArray &fileBytes)
{
    ensureXmpEnvironment();
    if (fileBytes.isEmpty())
        return std::nullopt;
    try {
        // Any file heifMetadata recognises is answered here, even when it has no metadata, so
        // Exiv2 is not asked about it. Both this branch and the GIF one reach metadataFromBlocks,
        // which takes the toolkit lock itself; this function therefore takes it only further down.
        if (auto heif = heifMetadata(fileBytes))
            return *heif;
        if (fileBytes.startsWith("GIF8"))
            return metadataFromBlocks({}, gifXmpPacket(fileBytes));
    } catch (...) {
        return std::nullopt;
    }
    try {
        const auto toolkit = lockXmpToolkit();
        ScopedCNumericLocale cLocale;
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(bytesOf(fileBytes), static_cast<long>(fileBytes.size()));
        if (!image.get())
            return std::nullopt;
        // The EXIF, IPTC and XMP containers are empty until this call fills them, so it has to
        // come before combined.
        image->readMetadata();
        return combined(image->exifData(), image->iptcData(), image->xmpData());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ImageMetadata> InProcessDecoding::readXmpPacket(const QByteArray &packet)
{
    return ImageMetadata::fromXmpPacket(packet);
}

std::optional<ImageMetadata> BuiltInCodec::metadataFromBlocks(const QByteArray &exifBlock,
                                                const QByteArray &xmpPacket,
                                                const QByteArray &iptcBlock)
{
    ensureXmpEnvironment();
    try {
        const auto toolkit = lockXmpToolkit();
        ScopedCNumericLocale cLocale;
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        const QByteArray tiff = tiffPart(exifBlock);
        if (!tiff.isEmpty()) {
            // The EXIF parser can throw. Catching that here, apart from the outer handler, costs
            // only the EXIF part, so a damaged block does not take the XMP and IPTC data with it.
            try {
                Exiv2::ExifParser::decode(exif, bytesOf(tiff), static_cast<uint32_t>(tiff.size()));
            } catch (...) {
                exif.clear();
            }
        }
        if (!iptcBlock.isEmpty()) {
            if (Exiv2::IptcParser::decode(iptc, bytesOf(iptcBlock),
                                          static_cast<uint32_t>(iptcBlock.size()))
                != 0)
                iptc.clear();
        }
        // A packet of nothing but white space counts as absent. One that cannot be parsed is
        // cleared, and the other blocks still supply what they can.
        if (!xmpPacket.trimmed().isEmpty()) {
            if (Exiv2::XmpParser::decode(xmp, xmpPacket.toStdString()) != 0)
                xmp.clear();
        }
        return combined(exif, iptc, xmp);
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// One attempt: the picture with exactly `xmp` as its metadata. Throws what the library throws.
Result<QByteArray> writeXmp(const QByteArray &fileBytes, int expected, const Exiv2::XmpData &xmp)
{
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(bytesOf(fileBytes), static_cast<long>(fileBytes.size()));
    // The type is detected from the bytes, so a file that does not match what the caller announced
    // is refused before anything is changed.
    if (!image.get() || image->imageType() != expected)
        return fail(ErrorCode::fileWriteUnknown,
                    QStringLiteral("The encoded picture is not of the expected type."));
    // The existing metadata must be loaded before editing, or the layout tags of a TIFF file would
    // be missing when it is written back.
    image->readMetadata();
    // In a TIFF file the EXIF data also describes the pixel layout (strips, sizes), so it
    // stays and takes the converted tags beside it; the encoder wrote nothing else there. JPEG
    // gets exactly the converted tags; PNG keeps its metadata in the XMP alone.
    if (expected != Exiv2::ImageType::tiff)
        image->clearExifData();
    if (expected != Exiv2::ImageType::png) {
        Exiv2::ExifData converted;
        exifForWriting(xmp, converted);
        Exiv2::ExifData &exif = image->exifData();
        for (auto it = converted.begin(); it != converted.end(); ++it) {
            // ExifData::add does not look for duplicates, so an entry with the same key is erased
            // first; otherwise the old and new values would both be written.
            const auto existing = exif.findKey(Exiv2::ExifKey(it->key()));
            if (existing != exif.end())
                exif.erase(existing);
            exif.add(*it);
        }
    }
    // IPTC data and comments go as well, so nothing the file carried before can disagree with the
    // new XMP.
    image->clearIptcData();
    image->clearXmpPacket();
    image->clearComment();
    image->setXmpData(xmp);
    image->writeMetadata();

    // The image was opened on memory, so the rewritten file is read back from its io object, from
    // the start.
    Exiv2::BasicIo &io = image->io();
    if (io.open() != 0)
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The metadata could not be written."));
    const long size = static_cast<long>(io.size());
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(size);
    io.close();
    // A short read would hand back a cut-off picture, so it counts as a failure, as does an empty
    // result.
    if (buffer.size_ != size || size <= 0)
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The metadata could not be written."));
    return QByteArray(reinterpret_cast<const char *>(buffer.pData_), buffer.size_);
}

// A JPEG file keeps its XMP in one segment of at most 64 KB. When the packet is larger, the
// largest top-level properties (long edit histories, as a rule) are left out until it fits,
// so the picture still saves with its title, camera and place.
Result<QByteArray> writeXmpFittingJpeg(const QByteArray &fileBytes, const Exiv2::XmpData &xmp)
{
    std::vector<std::pair<std::string, std::size_t>> sizes;  // top-level key, estimated bytes
    for (auto it = xmp.begin(); it != xmp.end(); ++it) {
        const std::string top = metadata_detail::topLevelKey(it->key());
        // The extra 32 bytes an entry are an allowance for markup, so a 20-byte key with a
        // 100-byte value counts as 152. Neighbouring entries with the same top-level key are added
        // into one sum.
        const std::size_t bytes = it->key().size() + it->value().toString().size() + 32;
        if (sizes.empty() || sizes.back().first != top)
            sizes.emplace_back(top, 0);
        sizes.back().second += bytes;
    }
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    std::size_t total = 0;
    for (const auto &entry : sizes)
        total += entry.second;

    // The sizes are estimates, so the target stays well below the segment limit. With properties
    // of 60000, 5000 and 3000 bytes the total is 68000; dropping the first leaves 8000 and the
    // loop stops with next at 1.
    constexpr std::size_t roughFit = 48000;
    std::set<std::string> dropped;
    std::size_t next = 0;
    while (next < sizes.size() && total > roughFit) {
        dropped.insert(sizes[next].first);
        total -= sizes[next].second;
        ++next;
    }
    // The real test is whether the write succeeds. After a failed one the next largest property is
    // dropped too, for at most 32 attempts.
    for (int attempt = 0; attempt < 32 && next <= sizes.size(); ++attempt) {
        Exiv2::XmpData kept;
        for (auto it = xmp.begin(); it != xmp.end(); ++it) {
            if (!dropped.count(metadata_detail::topLevelKey(it->key())))
                kept.add(*it);
        }
        // With no property left this reports failure, rather than passing off a picture without
        // metadata as a success.
        if (kept.empty())
            break;
        try {
            if (auto written = writeXmp(fileBytes, Exiv2::ImageType::jpeg, kept))
                return written;
        } catch (...) {
        }
        if (next == sizes.size())
            break;
        dropped.insert(sizes[next].first);
        ++next;
    }
    return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The metadata could not be written."));
}

}  // namespace

QString BuiltInCodec::exifLensModel(const QByteArray &bytes)
{
    // A file that cannot be read gives an empty string, just like one without the tag, so callers
    // cannot tell the two apart.
    try {
        const auto toolkit = lockXmpToolkit();
        ScopedCNumericLocale cLocale;
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), static_cast<long>(bytes.size()));
        if (!image.get())
            return {};
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.LensModel"));
        if (it == exif.end())
            return {};
        return QString::fromStdString(it->toString()).trimmed();
    } catch (...) {
        return {};
    }
}

Result<QByteArray> BuiltInCodec::embedMetadata(const QByteArray &fileBytes, const QString &typeIdentifier,
                                 const ImageMetadata &metadata)
{
    ensureXmpEnvironment();
    int expected = Exiv2::ImageType::none;
    if (typeIdentifier == QLatin1String("public.jpeg"))
        expected = Exiv2::ImageType::jpeg;
    else if (typeIdentifier == QLatin1String("public.png"))
        expected = Exiv2::ImageType::png;
    else if (typeIdentifier == QLatin1String("public.tiff"))
        expected = Exiv2::ImageType::tiff;
    else
        return fail(ErrorCode::fileWriteUnknown,
                    QStringLiteral("Metadata cannot be written into this type of file."));
    if (fileBytes.isEmpty())
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("There is no picture to write metadata into."));

    // The lock is taken once and held across the first write and the retries, as writeXmp and
    // writeXmpFittingJpeg do not take it themselves.
    const auto toolkit = lockXmpToolkit();
    ScopedCNumericLocale cLocale;
    try {
        // A failure that writeXmp returns, such as a wrong file type, goes straight to the caller.
        // Only an exception leads on to the retry below.
        return writeXmp(fileBytes, expected, metadata.xmpData());
    } catch (...) {
    }
    if (expected != Exiv2::ImageType::jpeg)
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The metadata could not be written."));
    try {
        // Only worth retrying when the bytes are a JPEG the library can rewrite at all.
        Exiv2::XmpData none;
        // Writing with empty XMP first shows whether the file itself is the obstacle. If even that
        // fails or throws, dropping properties could not help and the attempts are spared.
        if (!writeXmp(fileBytes, expected, none))
            return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The encoded picture is not of the expected type."));
        return writeXmpFittingJpeg(fileBytes, metadata.xmpData());
    } catch (...) {
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The metadata could not be written."));
    }
}
