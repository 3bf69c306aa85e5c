// HEIF and HEIC through libheif: the primary image, with libheif's own rotation and mirroring
// (the EXIF orientation of these files is never applied again); other top-level images are
// counted as skipped pages.
#include "platform/codec/ColorProfile.h"
#include "platform/codec/DecoderSupport.h"

#include <libheif/heif.h>

#include <QHash>
#include <QSet>
#include <QThread>

#include <cstring>

namespace {

using namespace Decoding;

// These deleters let every early return below release its libheif object. A unique_ptr does not
// call its deleter when it holds null, so a failed allocation needs no special case.
struct ContextFree {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// Reads bits of an HEVC parameter set (emulation-prevention bytes already removed).
struct BitReader {
    // Held by reference, so the byte array must outlive the reader.
    const QByteArray &bytes;
    // Position counted in bits from the start of the array, highest bit of each byte first: bit 10
    // is byte 1, shifted right by 5.
    qsizetype bit = 0;

    bool has(qsizetype n) const { return bit + n <= bytes.size() * 8; }
    // Reads n bits as a big-endian number and moves past them. If fewer remain, the result is
    // empty and the position stays where it was. Asking for 0 bits succeeds with 0, which
    // exponentialGolomb relies on. The value is built in 32 bits, so n must not exceed 32.
    std::optional<quint32> bits(int n)
    {
        if (!has(n))
            return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < n; ++i, ++bit)
            value = (value << 1) | ((quint8(bytes[bit / 8]) >> (7 - bit % 8)) & 1);
        return value;
    }
    bool skip(qsizetype n)
    {
        if (!has(n))
            return false;
        bit += n;
        return true;
    }
    // Variable-length number: a run of zeros, a one, then as many further bits as there were
    // zeros. The result is 2^zeros - 1 plus those bits. For 00101, two zeros and the rest 01 give
    // 4 - 1 + 1 = 4; a lone 1 gives 0.
    std::optional<quint32> exponentialGolomb()
    {
        int zeros = 0;
        while (true) {
            const auto b = bits(1);
            if (!b)
                return std::nullopt;
            if (*b)
                break;
            // More than 31 zeros would describe a number too large for 32 bits, so the run is
            // refused there. This also bounds the loop on zero-filled data.
            if (++zeros > 31)
                return std::nullopt;
        }
        const auto rest = bits(zeros);
        if (!rest)
            return std::nullopt;
        return quint32((quint64(1) << zeros) - 1 + *rest);
    }
};

// The picture size a sequence parameter set declares; the HEVC decoder allocates its frames
// from it, whatever the container says the image measures.
std::optional<std::pair<quint32, quint32>> spsSize(const char *nal, qsizetype size)
{
    QByteArray raw;
    raw.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        // In a NAL unit a 3 following two zero bytes is only an escape and not part of the
        // payload: 00 00 03 01 is read as 00 00 01. Keeping it would shift every later field by
        // eight bits.
        if (i >= 2 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0 && raw.size() >= 2
            && raw.at(raw.size() - 1) == 0 && raw.at(raw.size() - 2) == 0)
            continue;
        raw.append(nal[i]);
    }
    BitReader r{raw};
    if (!r.skip(16 + 4))  // NAL header, sps_video_parameter_set_id
        return std::nullopt;
    // Number of temporal sub-layers minus one. Being three bits it is at most 7, which keeps the
    // flag arrays and the padding arithmetic below in range.
    const auto subLayers = r.bits(3);
    if (!subLayers || !r.skip(1 + 96))  // temporal nesting flag, general profile, tier and level
        return std::nullopt;
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (quint32 i = 0; i < *subLayers; ++i) {
        // Declarators are evaluated left to right, so the profile flag is read before the level
        // flag, as they are stored.
        const auto p = r.bits(1), l = r.bits(1);
        if (!p || !l)
            return std::nullopt;
        profilePresent[i] = *p;
        levelPresent[i] = *l;
    }
    // With at least one sub-layer the flag pairs are padded to eight pairs: for 3 sub-layers, 6
    // bits were read and 10 are skipped. With none there is no padding at all.
    if (*subLayers > 0 && !r.skip(2 * (8 - *subLayers)))
        return std::nullopt;
    // The flags for all sub-layers come first and their data afterwards, hence the second loop. A
    // present profile takes 88 bits and a present level 8.
    for (quint32 i = 0; i < *subLayers; ++i)
        if ((profilePresent[i] && !r.skip(88)) || (levelPresent[i] && !r.skip(8)))
            return std::nullopt;
    if (!r.exponentialGolomb())  // sps_seq_parameter_set_id
        return std::nullopt;
    const auto chroma = r.exponentialGolomb();
    // Chroma format 3 (4:4:4) is followed by one extra flag; without skipping it, width and height
    // would be read one bit early.
    if (!chroma || (*chroma == 3 && !r.skip(1)))
        return std::nullopt;
    const auto width = r.exponentialGolomb(), height = r.exponentialGolomb();
    if (!width || !height)
        return std::nullopt;
    return std::pair{*width, *height};
}

// Every sequence parameter set in the file's HEVC configuration boxes fits the cap.
bool parameterSetsFit(const QByteArray &bytes, const Limits &limits)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    // Searches for the four letters anywhere instead of walking the box tree, so nesting does not
    // matter. The size field sits in the four bytes before the name, which is why a match needs at
    // least four bytes in front of it.
    for (qsizetype at = bytes.indexOf("hvcC"); at >= 4; at = bytes.indexOf("hvcC", at + 4)) {
        const qsizetype boxStart = at - 4;
        const quint64 boxSize = (quint64(p[boxStart]) << 24) | (quint64(p[boxStart + 1]) << 16)
                                | (quint64(p[boxStart + 2]) << 8) | p[boxStart + 3];
        // 8 bytes of header plus 23 of record reach up to and including the array count, so the
        // reads that follow stay inside the box. The upper bound keeps the box within the file.
        if (boxSize < 8 + 23 || boxSize > quint64(bytes.size() - boxStart))
            continue;  // not a box header, just the same four letters
        const qsizetype end = boxStart + qsizetype(boxSize);
        qsizetype q = at + 4 + 22;  // configuration record fields up to numOfArrays
        int arrays = p[q++];
        // Each array is one byte whose low six bits are the NAL type, a two-byte count, then that
        // many units with a two-byte length before each. Both loops also stop at the end of the
        // box, so counts larger than the data do no harm to the reads.
        for (; arrays > 0 && q + 3 <= end; --arrays) {
            const int type = p[q] & 0x3F;
            int count = (p[q + 1] << 8) | p[q + 2];
            q += 3;
            for (; count > 0 && q + 2 <= end; --count) {
                const qsizetype length = (p[q] << 8) | p[q + 1];
                q += 2;
                if (q + length > end)
                    break;
                // 33 is the HEVC sequence parameter set; other types are stepped over by their
                // length.
                if (type == 33) {
                    const auto size = spsSize(bytes.constData() + q, length);
                    if (size && !fitsCap(size->first, size->second, limits))
                        return false;
                }
                q += length;
            }
        }
    }
    return true;
}

// Derived images (grids and overlays) state their output size in their own item data, which
// libheif allocates from even when it disagrees with the image's ispe size: read it from the
// boxes (meta: iinf, iloc, idat) and check it too.
class DerivedImageCheck {
public:
    // Keeps a reference, so the file's bytes must outlive the object. The item types and overlay
    // ids gathered while parsing stay in the object, which is meant for one call of fits.
    explicit DerivedImageCheck(const QByteArray &bytes) : bytes_(bytes) {}

    // Walks the top-level boxes and lets the first meta box decide. The extra 4 skips that box's
    // version and flags, so its children start right after them.
    bool fits(const Limits &limits)
    {
        qsizetype at = 0;
        while (const auto box = next(at, bytes_.size())) {
            if (box->type == "meta")
                return meta(box->body + 4, box->end, limits);
            at = box->end;
        }
        return true;  // no meta box: libheif refuses the file anyway
    }

private:
    struct Box {
        QByteArray type;
        qsizetype body, end;
    };
    struct Location {
        int method = 0;
        quint64 offset = 0, length = 0;
    };

    const QByteArray &bytes_;

    // Big-endian number of n bytes; the bytes 01 2C give 300. It does no bounds check, so callers
    // must have checked that at + n lies within their box. With n of 0 the result is 0.
    quint64 be(qsizetype at, int n) const
    {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(bytes_[at + i]);
        return v;
    }
    // Reads the box header at a position, or returns nothing when no complete box fits before end.
    // A returned box is at least as long as its header, so callers that continue from its end
    // always advance.
    std::optional<Box> next(qsizetype at, qsizetype end) const
    {
        if (at + 8 > end)
            return std::nullopt;
        quint64 size = be(at, 4);
        qsizetype header = 8;
        // A size of 1 means the real size follows the name as 64 bits; a size of 0 means the box
        // runs to the end of its parent.
        if (size == 1) {
            if (at + 16 > end)
                return std::nullopt;
            size = be(at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        // Compared as unsigned 64-bit values before the cast to qsizetype, so a huge stated size
        // is rejected here and cannot turn into a negative offset.
        if (size < quint64(header) || size > quint64(end - at))
            return std::nullopt;
        return Box{bytes_.mid(at + 4, 4), at + header, at + qsizetype(size)};
    }

    // First collects what the child boxes say, then checks it. The order of the children is not
    // assumed: iref can precede iinf, and the references can be judged only once types_ is filled.
    bool meta(qsizetype at, qsizetype end, const Limits &limits)
    {
        QList<quint32> derived;
        QHash<quint32, Location> locations;
        qsizetype idatBody = -1, idatEnd = -1;
        std::optional<Box> references;
        while (const auto box = next(at, end)) {
            if (box->type == "iinf" && !itemInfo(*box, derived))
                return false;
            if (box->type == "iloc" && !itemLocations(*box, locations))
                return false;
            if (box->type == "iref")
                references = *box;
            if (box->type == "idat") {
                idatBody = box->body;
                idatEnd = box->end;
            }
            at = box->end;
        }
        if (references && !derivedFromImages(*references))
            return false;
        for (quint32 item : derived) {
            const auto found = locations.constFind(item);
            if (found == locations.constEnd())
                continue;  // no data: libheif refuses the image itself
            qsizetype start = 0, limit = 0;
            // Method 0 counts offsets from the start of the file, method 1 from the start of the
            // idat contents. A derived image stored any other way is refused, since its size could
            // not be read here.
            if (found->method == 0) {
                limit = bytes_.size();
            } else if (found->method == 1 && idatBody >= 0) {
                start = idatBody;
                limit = idatEnd;
            } else {
                return false;
            }
            // The offset is tested first so that the subtraction after it cannot wrap. Eight bytes
            // is the smallest grid description: 4 bytes of fields, then two 16-bit sizes. It also
            // guarantees that the flags byte read next exists.
            if (found->offset > quint64(limit - start) || found->length > quint64(limit - start) - found->offset
                || found->length < 8)
                return false;
            const qsizetype data = start + qsizetype(found->offset);
            const qsizetype dataEnd = data + qsizetype(found->length);
            // grid: version, flags, rows-1, columns-1, width, height;
            // iovl: version, flags, fill colour (4 × 16 bits), width, height.
            const bool wide = quint8(bytes_[data + 1]) & 1;
            const int field = wide ? 4 : 2;
            const qsizetype sizeAt = data + (overlays_.contains(item) ? 2 + 8 : 4);
            // The earlier minimum of 8 covers only the narrow grid. A wide grid needs 4 + 8 = 12
            // bytes, a narrow overlay 10 + 4 = 14 and a wide one 18.
            if (sizeAt + 2 * field > dataEnd)
                return false;
            if (!fitsCap(qint64(be(sizeAt, field)), qint64(be(sizeAt + field, field)), limits))
                return false;
        }
        return true;
    }

    // libheif asserts (and so aborts) when a derived image is made of an item that is no image.
    bool derivedFromImages(const Box &box) const
    {
        static const QSet<QByteArray> imageTypes{"hvc1", "av01", "grid", "iden", "iovl", "jpeg"};
        if (box.body + 4 > box.end)
            return false;
        // Version 0 of the reference box uses 16-bit item ids, later versions 32-bit ones.
        const int idSize = quint8(bytes_[box.body]) == 0 ? 2 : 4;
        qsizetype at = box.body + 4;
        while (at < box.end) {
            // A reference box that claims more than its parent holds is read up to the parent's
            // end, as libheif does; anything shorter than a header is refused.
            if (at + 8 > box.end)
                return false;
            std::optional<Box> reference = next(at, box.end);
            if (!reference)
                reference = Box{bytes_.mid(at + 4, 4), at + 8, box.end};
            if (reference->type == "dimg") {
                // A reference starts with the id of the derived item itself, which is skipped;
                // then come a 16-bit count and the ids of the items it is made from.
                qsizetype q = reference->body + idSize;
                if (q + 2 > reference->end)
                    return false;
                quint64 count = be(q, 2);
                q += 2;
                for (; count > 0; --count, q += idSize) {
                    if (q + idSize > reference->end)
                        return false;
                    // An id that iinf did not describe yields an empty type, which is not in the
                    // set, so unknown items are refused as well.
                    if (!imageTypes.contains(types_.value(quint32(be(q, idSize)))))
                        return false;
                }
            }
            at = reference->end;
        }
        return true;
    }

    // Records the type of each item and lists the grids and overlays. It returns false only when a
    // box is too short for its fields.
    bool itemInfo(const Box &box, QList<quint32> &derived)
    {
        if (box.body + 6 > box.end)
            return false;
        const int version = quint8(bytes_[box.body]);
        // After version and flags comes the entry count, 2 bytes in version 0 and 4 otherwise. It
        // is skipped, not used: the entries are walked until the box ends.
        qsizetype at = box.body + 4 + (version == 0 ? 2 : 4);
        while (const auto entry = next(at, box.end)) {
            if (entry->type == "infe" && entry->body + 4 <= entry->end) {
                const int v = quint8(bytes_[entry->body]);
                // Entries before version 2 carry no four-letter item type, so they are passed
                // over.
                if (v >= 2) {
                    const int idSize = v == 2 ? 2 : 4;
                    // Version and flags (4), the id, a 2-byte protection index and the 4-byte
                    // type: 12 bytes with a 16-bit id, 14 with a 32-bit one.
                    if (entry->body + 4 + idSize + 2 + 4 > entry->end)
                        return false;
                    const quint32 id = quint32(be(entry->body + 4, idSize));
                    const QByteArray type = bytes_.mid(entry->body + 4 + idSize + 2, 4);
                    types_.insert(id, type);
                    if (type == "grid" || type == "iovl") {
                        derived.append(id);
                        if (type == "iovl")
                            overlays_.insert(id);
                    }
                }
            }
            at = entry->end;
        }
        return true;
    }

    // Fills in where each item's data lies. Field widths are declared by the box itself, so the
    // space for each group of fields is checked before any of it is read.
    bool itemLocations(const Box &box, QHash<quint32, Location> &locations)
    {
        qsizetype at = box.body;
        // Captures the cursor by reference, so each call measures from the current position.
        auto need = [&](qsizetype n) { return at + n <= box.end; };
        if (!need(6))
            return false;
        const int version = quint8(bytes_[at]);
        // Two widths share each byte: 0x48 means 4-byte offsets and 8-byte lengths. The low half
        // of the second byte is an index width only in versions 1 and 2.
        const int offsetSize = quint8(bytes_[at + 4]) >> 4, lengthSize = quint8(bytes_[at + 4]) & 15;
        const int baseSize = quint8(bytes_[at + 5]) >> 4;
        const int indexSize = (version == 1 || version == 2) ? (quint8(bytes_[at + 5]) & 15) : 0;
        auto valid = [](int n) { return n == 0 || n == 4 || n == 8; };
        if (version > 2 || !valid(offsetSize) || !valid(lengthSize) || !valid(baseSize) || !valid(indexSize))
            return false;
        at += 6;
        const int countSize = version < 2 ? 2 : 4;
        if (!need(countSize))
            return false;
        quint64 count = be(at, countSize);
        at += countSize;
        for (; count > 0; --count) {
            const int idSize = version < 2 ? 2 : 4;
            // The part of an entry that comes before its extents. In version 1 with a 4-byte base
            // that is 2 + 2 + 2 + 4 + 2 = 12 bytes.
            if (!need(idSize + (version >= 1 ? 2 : 0) + 2 + baseSize + 2))
                return false;
            Location location;
            const quint32 id = quint32(be(at, idSize));
            at += idSize;
            if (version >= 1) {
                location.method = int(be(at, 2) & 15);
                at += 2;
            }
            at += 2;  // data reference index
            const quint64 base = baseSize ? be(at, baseSize) : 0;
            at += baseSize;
            quint64 extents = be(at, 2);
            at += 2;
            for (quint64 e = 0; e < extents; ++e) {
                if (!need(indexSize + offsetSize + lengthSize))
                    return false;
                at += indexSize;
                const quint64 offset = offsetSize ? be(at, offsetSize) : 0;
                at += offsetSize;
                const quint64 length = lengthSize ? be(at, lengthSize) : 0;
                at += lengthSize;
                // Only the first extent is kept, but the others are still stepped over so that the
                // cursor lands on the next item.
                if (e == 0) {
                    // Tested before adding, because both numbers may be 64 bits wide and their sum
                    // could wrap to a small offset that looks valid.
                    if (offset > std::numeric_limits<quint64>::max() - base)
                        return false;
                    location.offset = base + offset;
                    location.length = length;
                }
            }
            // An item without extents gets no location, which meta treats as having no data. If an
            // id occurs twice, the later entry replaces the earlier one.
            if (extents > 0)
                locations.insert(id, location);
        }
        return true;
    }

    QSet<quint32> overlays_;
    QHash<quint32, QByteArray> types_;
};

} // namespace

namespace Decoding {

// Sizes are checked in stages: the handle's dimensions first, then the sizes inside the parameter
// sets and derived items, and finally the decoded image. A failure at any stage returns corrupt().
Result<Source> decodeHeif(const QByteArray &bytes, const Request &request)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return corrupt();
    heif_context_set_max_decoding_threads(context.get(), std::clamp(QThread::idealThreadCount(), 1, 8));
    // The context reads directly from the caller's bytes, so they must stay alive and unchanged
    // for as long as the context does.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        return corrupt();
    const int count = heif_context_get_number_of_top_level_images(context.get());
    heif_image_handle *rawHandle = nullptr;
    if (count < 1 || heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return corrupt();
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);

    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    // The ispe size is the one stored before rotation, while the handle's width and height already
    // include it. A photo stored as 4000 x 3000 and turned by 90 degrees gives 3000 x 4000 above
    // and 4000 x 3000 here.
    const qint64 storedWidth = heif_image_handle_get_ispe_width(handle.get());
    const qint64 storedHeight = heif_image_handle_get_ispe_height(handle.get());
    // A stored dimension that is zero or less counts as 1, so that the stored size can be checked
    // even when it is not stated.
    if (!fitsCap(width, height, request.limits) || !fitsCap(std::max<qint64>(storedWidth, 1), std::max<qint64>(storedHeight, 1), request.limits))
        return corrupt();

    QByteArray icc;
    const heif_color_profile_type profileType = heif_image_handle_get_color_profile_type(handle.get());
    // Only embedded ICC data is fetched. With another kind of profile, a size of 64 MiB or more,
    // or a failed read, icc stays empty and decoding goes on without a colour conversion.
    if (profileType == heif_color_profile_type_prof || profileType == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle.get());
        if (size > 0 && size < (64u << 20)) {
            icc.resize(qsizetype(size));
            if (heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code != heif_error_Ok)
                icc.clear();
        }
    }

    Properties properties;
    // Reports the stored size, so for rotated pictures it can differ from the frame returned
    // below. Each dimension falls back to the handle's value on its own.
    properties.width = int(storedWidth > 0 ? storedWidth : width);
    properties.height = int(storedHeight > 0 ? storedHeight : height);
    if (const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get()); bits > 0)
        properties.depth = bits;
    if (const QString name = ColorProfile::description(icc); !name.isEmpty())
        properties.profileName = name;

    // Must come before heif_decode_image, which is where libheif and its HEVC decoder allocate
    // from these sizes.
    if (!parameterSetsFit(bytes, request.limits) || !DerivedImageCheck(bytes).fits(request.limits))
        return corrupt();
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code
            != heif_error_Ok
        || !rawImage)
        return corrupt();
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    // The decoded image is measured again because its size need not match what the handle
    // announced. The stride must cover four bytes per pixel, or the row copies below would read
    // past a row.
    if (!plane || outWidth <= 0 || outHeight <= 0 || !fitsCap(outWidth, outHeight, request.limits)
        || stride < outWidth * 4)
        return corrupt();
    const bool premultipliedAlpha = heif_image_is_premultiplied_alpha(image.get());
    QImage out = allocateForDecoding(outWidth, outHeight,
                                     premultipliedAlpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    if (out.isNull())
        return corrupt();
    // Copied row by row because the two images may pad their rows differently. The plane belongs
    // to the libheif image, so the copy has to be finished before that is released.
    for (int y = 0; y < outHeight; ++y)
        std::memcpy(out.scanLine(y), plane + qsizetype(y) * stride, size_t(outWidth) * 4);
    if (!icc.isEmpty()) {
        // The profile has to be applied to straight colour values, as premultiplied ones are
        // already darkened by alpha. Alpha is multiplied back in when the frame is stored.
        out.convertTo(QImage::Format_RGBA8888);
        ColorProfile::convertToSRGB(out, icc);
    }

    Source source;
    source.imageCount = count;
    source.properties = properties;
    source.frames.append(Frame{premultiplied(std::move(out)), std::nullopt});
    return source;
}

} // namespace Decoding

namespace Decoding {

// The primary image's size and the number of top-level images, from the file's boxes.
std::optional<PictureHeader> probeHeif(const QByteArray &bytes, bool complete)
{
    // A partial file gets no answer, so the parser below runs only on complete data.
    if (!complete)
        return std::nullopt;
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context
        || heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
               != heif_error_Ok)
        return std::nullopt;
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    PictureHeader header;
    // These are the dimensions after rotation, unlike the stored size that decodeHeif puts in its
    // properties. No pixels are decoded to get them.
    header.width = statedDimension(heif_image_handle_get_width(handle.get()));
    header.height = statedDimension(heif_image_handle_get_height(handle.get()));
    // A primary image was found by this point, so the count is never reported as less than one.
    header.imageCount = std::max(1, heif_context_get_number_of_top_level_images(context.get()));
    return header;
}

} // namespace Decoding
