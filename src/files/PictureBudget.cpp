/*
 * Works out what a picture costs in memory, at 4 bytes a pixel, and holds that against
 * MemoryBudget. The same budget sets the decoder's limits and the number of layers decoded side by
 * side. Refusals are recognised later by their wording, so the message texts are part of how the
 * functions work together.
 */
#include "files/PictureBudget.h"

#include "model/CanvasLimits.h"
#include "platform/ByteCountFormat.h"
#include "platform/MemoryBudget.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace PictureBudget {

qint64 bytesFor(qint64 width, qint64 height, qint64 bitmaps)
{
    // Invalid sizes cost the largest possible number, so comparisons with the budget refuse them.
    if (width <= 0 || height <= 0 || bitmaps < 0 || width > CanvasLimits::maxSide || height > CanvasLimits::maxSide)
        return std::numeric_limits<qint64>::max();
    const qint64 one = width * height * 4;  // at most 2^34: no overflow below
    if (bitmaps + 1 > std::numeric_limits<qint64>::max() / one)
        return std::numeric_limits<qint64>::max();
    // For example, 1000 × 1000 with 3 bitmaps is 4 × 4,000,000 = 16,000,000 bytes.
    return (bitmaps + 1) * one;
}

bool allows(qint64 width, qint64 height, qint64 bitmaps)
{
    if (!CanvasLimits::allowsPicture(width, height, bitmaps))
        return false;
    return bytesFor(width, height, bitmaps) <= MemoryBudget::bytes();
}

int concurrentDecodes(qint64 width, qint64 height, qint64 bitmaps)
{
    const qint64 needed = bytesFor(width, height, bitmaps);
    const qint64 budget = MemoryBudget::bytes();
    // Also catches invalid sizes, whose cost is the maximum, before a zero side could reach the
    // division below.
    if (needed >= budget)
        return 1;
    const qint64 one = width * height * 4;
    // The cost already holds one working copy, hence the 1. With 4 MB a copy, 16 MB needed and 40
    // MB of budget, that is 1 + 24 / 4 = 7.
    return int(std::clamp<qint64>(1 + (budget - needed) / one, 1, 64));
}

namespace {

// isTooLarge matches on these prefixes, so both refusals must begin with them.
const QString picturePrefix = QStringLiteral("The picture is too large to open on this computer (");
const QString filePrefix = QStringLiteral("The file is too large to open on this computer (");

} // namespace

Error tooLarge(qint64 width, qint64 height)
{
    const QLocale locale;
    return Error::make(ErrorCode::fileReadCorrupt, picturePrefix + QStringLiteral("%1 × %2 pixels).")
                                                                       .arg(locale.toString(width), locale.toString(height)));
}

Error fileTooLarge(qint64 bytes)
{
    return Error::make(ErrorCode::fileReadCorrupt, filePrefix + formattedFileSize(bytes) + QStringLiteral(")."));
}

Result<DecodedPicture> decode(const QByteArray &bytes)
{
    // The decoders check header sizes against these before they allocate.
    DecodeOptions options;
    const qint64 budget = MemoryBudget::bytes() - bytes.size();
    // Eight bytes a pixel cover the image and its working copy: 800 MB allows 100 million pixels.
    // A file larger than the budget gives 0, not a negative limit.
    options.maxPixels = std::clamp<qint64>(budget / 8, 0, options.maxPixels);
    options.maxTotalBytes = std::clamp<qint64>(budget / 2, 0, options.maxTotalBytes);
    Result<DecodedPicture> decoded = decodePicture(bytes, options);
    if (decoded)
        return decoded;
    // Refused for its size rather than its bytes: say so, and how large it is.
    if (const std::optional<PictureHeader> header = probePictureHeader(bytes, true);
        header && header->width && header->height && *header->width > 0 && *header->height > 0
        && *header->width > options.maxPixels / *header->height)
        return fail(tooLarge(*header->width, *header->height));
    return decoded;
}

bool isTooLarge(const Error &error)
{
    return error.code == ErrorCode::fileReadCorrupt
           && (error.message.startsWith(picturePrefix) || error.message.startsWith(filePrefix));
}

} // namespace PictureBudget
