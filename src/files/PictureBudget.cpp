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
    if (width <= 0 || height <= 0 || bitmaps < 0 || width > CanvasLimits::maxSide || height > CanvasLimits::maxSide)
        return std::numeric_limits<qint64>::max();
    const qint64 one = width * height * 4;  // at most 2^34: no overflow below
    if (bitmaps + 1 > std::numeric_limits<qint64>::max() / one)
        return std::numeric_limits<qint64>::max();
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
    if (needed >= budget)
        return 1;
    const qint64 one = width * height * 4;
    return int(std::clamp<qint64>(1 + (budget - needed) / one, 1, 64));
}

Error tooLarge(qint64 width, qint64 height)
{
    const QLocale locale;
    return Error::make(ErrorCode::fileReadCorrupt,
                       QStringLiteral("The picture is too large to open on this computer (%1 × %2 pixels).")
                           .arg(locale.toString(width), locale.toString(height)));
}

Error fileTooLarge(qint64 bytes)
{
    return Error::make(ErrorCode::fileReadCorrupt,
                       QStringLiteral("The file is too large to open on this computer (%1).").arg(formattedFileSize(bytes)));
}

} // namespace PictureBudget
