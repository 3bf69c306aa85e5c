/*
 * Turns one source file's bytes into the bytes of its converted copy, and prepares the folder that
 * copy goes to. A caller first asks memoryEstimate what the work will cost, then calls encode,
 * which decodes into a snapshot, takes the target size from outputSize and passes both to the
 * encoder. makeFolder and removeLeftovers work on the disk, while the other functions work on the
 * names, numbers and bytes they are given.
 */
#include "export/BatchFile.h"

#include "documents/PanelFallbacks.h"
#include "files/EncodeForExport.h"
#include "files/KVPFile.h"
#include "files/PictureBudget.h"
#include "model/CanvasSnapshot.h"
#include "platform/MemoryBudget.h"
#include "platform/Rounding.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/PictureDecoder.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BatchFile {

namespace {

// Decoded images, the snapshot's own bitmaps and the frame the encoder resizes and fills.
constexpr qint64 copiesPerImage = 3;
// Bounds the scaled sides alone: a kept size passes through outputSize without it.
constexpr int largestSide = 20000;

// A 3 px side at a scale of 0.5 gives 1.5 and becomes 2; a 1 px side at 0.1 gives 0.1, rounds to 0
// and is raised to 1, so a thin picture keeps both sides.
int scaledSide(qint64 side, double scale)
{
    const double scaled = Rounding::roundHalfAway(double(side) * scale);
    // Clamped while still a double, because converting a double beyond int's range is undefined.
    return int(std::clamp(scaled, 1.0, double(largestSide)));
}

} // namespace

bool isPackage(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower() == QLatin1String("kvp");
}

bool isConvertible(const QString &fileName)
{
    // Asked first, so a package is taken whatever type its extension maps to.
    if (isPackage(fileName))
        return true;
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return false;
    const std::optional<ContentType> type = ContentType::fromExtension(suffix);
    return type && type->conformsTo(QStringLiteral("public.image"));
}

QString baseName(const QString &fileName)
{
    return removingPathExtension(QFileInfo(fileName).fileName());
}

QString outputName(const QString &base, const QString &extension, int n)
{
    const QString name = n <= 1 ? base : base + QLatin1Char(' ') + QString::number(n);
    return name + QLatin1Char('.') + extension;
}

QSize outputSize(qint64 width, qint64 height, BatchConverter::Sizing sizing, qint64 percent, qint64 longest)
{
    double scale = 1;
    switch (sizing) {
    case BatchConverter::Sizing::keep:
        return QSize(int(width), int(height));
    case BatchConverter::Sizing::percent:
        // There is no upper bound here, so 150 enlarges by 1.5 until a side reaches the clamp in
        // scaledSide.
        scale = double(std::max<qint64>(percent, 1)) / 100;
        break;
    case BatchConverter::Sizing::longest:
        // With longest at 1600, a 4000 × 3000 picture gets 1600 / 4000 = 0.4 and becomes 1600 ×
        // 1200, while an 800 px one would get 2 and is held to 1. The 1 in the list keeps the
        // divisor above zero.
        scale = std::min(double(std::max<qint64>(longest, 1)) / double(std::max<qint64>({width, height, 1})), 1.0);
        break;
    }
    return QSize(scaledSide(width, scale), scaledSide(height, scale));
}

Result<std::optional<qint64>> memoryEstimate(const QByteArray &bytes, bool package)
{
    // An empty optional is a success without a figure; BatchRun then reserves the size of the
    // bytes instead.
    if (package)
        return std::optional<qint64>();
    const std::optional<PictureHeader> header = probePictureHeader(bytes, true);
    if (!header || !header->width || !header->height)
        return std::optional<qint64>();
    const qint64 width = *header->width, height = *header->height;
    // A header from another process is not trusted to have filtered out what no picture has.
    if (width <= 0 || height <= 0)
        return std::optional<qint64>();
    // At least 1, since the budget is divided by it below.
    const qint64 images = std::max<qint64>(header->imageCount, 1);
    // Checked step by step: a hostile header may state sizes whose product overflows.
    const qint64 budget = MemoryBudget::bytes();
    // Twelve for each pixel of each image: one image of 4000 × 3000 comes to 144,000,000.
    const qint64 perImage = 4 * copiesPerImage;
    // The order matters: once the first test passes, width * height * perImage is at most the
    // budget and can be multiplied out in the second. That one in turn bounds the product with the
    // image count used below.
    if (width > budget / perImage / height || width * height * perImage > budget / images)
        return fail(PictureBudget::tooLarge(width, height));
    return std::optional<qint64>(width * height * perImage * images + bytes.size());
}

Result<Encoded> encode(const QByteArray &bytes, bool package, const Job &job)
{
    Encoded encoded;
    CanvasSnapshot snapshot;
    std::optional<ImageMetadata> metadata;
    if (package) {
        Result<KVPFile::Contents> contents = KVPFile::read(bytes);
        if (!contents)
            return fail(contents.error());
        snapshot = std::move(contents->snapshot);
        metadata = std::move(contents->metadata);
    } else {
        Result<DecodedPicture> decoded = PictureBudget::decode(bytes);
        if (!decoded)
            return fail(decoded.error());
        snapshot = CanvasSnapshot::fromImages(decoded->frames, decoded->loopCount);
        metadata = std::move(decoded->metadata);
        encoded.skippedPages = decoded->skippedPages > 0;
        encoded.incomplete = decoded->incomplete;
    }  // the decoder's images go here, unless the snapshot kept them

    // A copy, because the job is shared by the workers and the size set below belongs to this one
    // file.
    ExportOptions options = job.options;
    // Files are converted side by side, one per core: each is written with the least work.
    options.png = PngWriting::batch;
    if (job.sizing != BatchConverter::Sizing::keep) {
        const QSize size = outputSize(snapshot.width, snapshot.height, job.sizing, job.percent, job.longest);
        options.width = size.width();
        options.height = size.height();
    }
    Result<QByteArray> bytesOut = encodeForExport(snapshot, metadata, options);
    if (!bytesOut)
        return fail(bytesOut.error());
    encoded.bytes = std::move(*bytesOut);
    return encoded;
}

// Walks up from the folder to the nearest parent that exists, then creates what was missing from
// the top down. For /a/b/c with just /a present, the list ends as /a/b, /a/b/c.
Result<void> makeFolder(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QString start = QStringLiteral("The folder “") + name + QStringLiteral("” couldn’t be created");
    // Each missing parent in turn, so the failure is the first folder that could not be made.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    for (QString at = clean; !at.isEmpty();) {
        struct stat st {};
        // stat follows symbolic links, so a link to a folder counts as a folder.
        if (::stat(QFile::encodeName(at).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return fail(ErrorCode::fileWriteUnknown,
                            start + QStringLiteral(" because “") + QFileInfo(at).fileName() +
                                QStringLiteral("” is a file, not a folder."));
            break;
        }
        if (errno == ENOTDIR)
            return fail(ErrorCode::fileWriteUnknown, start + QStringLiteral(" because part of its path is a file, not a folder."));
        // Errors other than ENOTDIR also count as missing here, which leaves it to mkdir to give
        // the reason.
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        // The root is its own parent, which ends the walk.
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // EEXIST counts as made, since someone else may have created the folder after the stat
        // above. The mode is narrowed by the process's umask.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 || errno == EEXIST)
            continue;
        switch (errno) {
        case EACCES:
        case EPERM:
        case EROFS:
            return fail(ErrorCode::fileWriteNoPermission, start + QStringLiteral(" because you don’t have permission."));
        case ENOSPC:
        case EDQUOT:
            return fail(ErrorCode::fileWriteOutOfSpace, start + QStringLiteral(" because there isn’t enough space."));
        case ENOTDIR:
            return fail(ErrorCode::fileWriteUnknown, start + QStringLiteral(" because part of its path is a file, not a folder."));
        default:
            return fail(ErrorCode::fileWriteUnknown, start + QStringLiteral("."));
        }
    }
    return {};
}

// Best effort: a folder that can't be opened, such as one not made yet, gives 0, and a file that
// can't be removed is passed over uncounted.
int removeLeftovers(const QString &folder)
{
    static const QRegularExpression ours(QStringLiteral("^\\.kolvane-[0-9a-z]{1,13}$"));
    const QByteArray native = QFile::encodeName(folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return 0;
    // A younger file may belong to a write still going on, so it is left alone.
    const qint64 dayAgo = QDateTime::currentSecsSinceEpoch() - 24 * 60 * 60;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' || !ours.match(QFile::decodeName(entry->d_name)).hasMatch())
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW looks at the entry itself, so a link fails the regular-file test
        // whatever it points to. Names are resolved against the open directory, not against its
        // path.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::getuid() || qint64(st.st_mtime) > dayAgo)
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace BatchFile
