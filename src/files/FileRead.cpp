/*
 * Reads a whole file into memory under a byte limit and turns failures into messages that name the
 * file. readWhole opens the file and checks its stated size, then readBounded pulls the bytes in
 * and checks the limit again as they arrive. Failures to open or read go through readError, which
 * looks at the path afresh to pick the wording.
 */
#include "files/FileRead.h"

#include "files/PictureBudget.h"
#include "platform/MemoryBudget.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>

namespace FileRead {

namespace {

Result<QByteArray> readBounded(QFile &file, qint64 maxBytes)
{
    QByteArray bytes;
    try {
        // The stated size is only a hint for the first allocation, held to 0…maxBytes: 5 MiB
        // stated under a 3 MiB limit reserves 3 MiB. maxBytes must not be negative, or the bounds
        // of the clamp would cross.
        bytes.reserve(qsizetype(std::clamp<qint64>(file.size(), 0, maxBytes)));
        constexpr qint64 piece = 1 << 20;
        for (;;) {
            const qsizetype at = bytes.size();
            bytes.resize(at + qsizetype(piece));
            const qint64 got = file.read(bytes.data() + at, piece);
            if (got < 0)
                return fail(ErrorCode::fileReadUnknown);
            bytes.resize(at + qsizetype(got));
            if (got == 0)
                break;
            if (bytes.size() > maxBytes)
                return fail(PictureBudget::fileTooLarge(bytes.size()));
        }
    } catch (const std::bad_alloc &) {
        return fail(PictureBudget::fileTooLarge(file.size()));
    }
    return bytes;
}

} // namespace

Error readError(const QFile &file, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Asked first, because a missing file is not readable either and would be blamed on
    // permissions.
    if (!QFileInfo::exists(path))
        return Error::make(ErrorCode::fileReadNoSuchFile,
                           QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name));
    if (file.error() == QFileDevice::PermissionsError || !QFileInfo(path).isReadable())
        return Error::make(ErrorCode::fileReadNoPermission,
                           QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.")
                               .arg(name));
    return Error::make(ErrorCode::fileReadUnknown, QStringLiteral("The file “%1” couldn’t be opened.").arg(name));
}

Result<QByteArray> readWhole(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(readError(file, path));
    if (file.size() > maxBytes)
        return fail(PictureBudget::fileTooLarge(file.size()));
    Result<QByteArray> bytes = readBounded(file, maxBytes);
    // A fileReadCorrupt error keeps its own words; any other is replaced by one that names the
    // file.
    if (!bytes && bytes.error().code != ErrorCode::fileReadCorrupt)
        return fail(readError(file, path));
    return bytes;
}

qint64 maxPictureFileBytes()
{
    return MemoryBudget::bytes() / 2;
}

} // namespace FileRead
