/*
 * Makes an editor's rendered picture the next version of an asset, and takes such edits back. A
 * commit checks the file in the pending folder, takes the write lock, reads the asset's record
 * from its own folder and moves the picture in beside it; then it writes the record, the index row
 * and the change stamp, in that order. A failed record write ends the operation, while the results
 * of the index update and the stamp are ignored. Revert follows the same order under the same
 * lock, but sets the version to 0 instead of adding one.
 */
#include "platform/photos/PhotoContentEditing.h"

#include "platform/AtomicWrite.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "platform/photos/PhotoChangeStamp.h"
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoIndex.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/PhotoLibraryErrors.h"
#include "platform/photos/PhotoWriteLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An edit renders in the original's type when it is JPEG, HEIC or PNG, else as JPEG.
QString defaultRenderedType(const QString &type)
{
    return (type == PictureType::jpeg() || type == PictureType::heic() || type == PictureType::png()) ? type
                                                                                                      : PictureType::jpeg();
}

} // namespace

PhotoContentEditing::PhotoContentEditing(const PhotoLibrary &library, PhotoIndex &index, PhotoChangeStamp &stamp,
                                         std::function<Result<void>()> makeRoot)
    : m_library(library), m_root(library.root()), m_index(index), m_stamp(stamp), m_makeRoot(std::move(makeRoot))
{
}

bool PhotoContentEditing::canEditContent(const PhotoAsset &asset) const
{
    if (asset.readOnly || asset.mediaType != PhotoMediaType::image)
        return false;
    Result<QString> folder = m_library.assetFolder(asset);
    // Renaming into a folder and deleting from it need write and search permission on the folder,
    // not on the files in it, so the folder is what gets tested.
    return folder && ::access(QFile::encodeName(*folder).constData(), W_OK | X_OK) == 0;
}

// The record is replaced as a whole, so the asset passed in must be complete. Commit and revert
// therefore copy the record they read and change fields on the copy.
Result<PhotoAsset> PhotoContentEditing::writeRecord(const PhotoAsset &asset) const
{
    const QString folder = m_root + QStringLiteral("/assets/") + asset.uuid;
    Result<void> written = writeFileAtomically(folder + QStringLiteral("/asset.json"),
                                               QJsonDocument(asset.toJson()).toJson(QJsonDocument::Indented));
    if (!written)
        return fail(written.error());
    return asset;
}

Result<PhotoEditingInput> PhotoContentEditing::contentEditingInput(const QString &assetId,
                                                           const std::function<bool(const PhotoAdjustmentData &)> &canHandle) const
{
    const std::optional<PhotoAsset> asset = m_library.fetchAsset(assetId);
    if (!asset)
        return fail(ErrorCode::fileReadNoSuchFile);
    PhotoEditingInput input;
    input.assetId = assetId;
    input.mediaType = asset->mediaType;
    input.baseVersion = asset->currentVersion;
    // The original is given only when the asset has an adjustment and canHandle accepts it. An
    // empty canHandle counts as a no, and the editor then starts from the current version.
    Result<QString> path = (asset->adjustment && canHandle && canHandle(*asset->adjustment)) ? m_library.originalPath(*asset)
                                                                                             : m_library.currentPath(*asset);
    if (!path)
        return fail(path.error());
    // The paths are compared instead of reusing the choice above, so the original's type is also
    // reported when currentPath answers with the original file.
    const bool original = *path == m_library.originalPath(*asset).value_or(QString());
    input.fullSizeImagePath = *path;
    input.uniformTypeIdentifier = original ? asset->originalType : asset->currentType;
    input.pendingFolder = m_root + QStringLiteral("/pending");
    input.defaultRenderedContentType = defaultRenderedType(asset->originalType);
    // Adjustment data goes out only together with the original. The current picture already has
    // the edit in its pixels, and applying the data to it would apply the edit twice.
    if (original && asset->adjustment && canHandle && canHandle(*asset->adjustment))
        input.adjustmentData = asset->adjustment;
    return input;
}

Result<PhotoEditingOutput> PhotoContentEditing::makeEditingOutput(const PhotoEditingInput &input) const
{
    const std::optional<PhotoAsset> asset = m_library.fetchAsset(input.assetId);
    if (!asset)
        return fail(ErrorCode::fileReadNoSuchFile);
    if (Result<void> made = m_makeRoot(); !made)
        return fail(made.error());
    PhotoEditingOutput output;
    output.assetId = input.assetId;
    output.baseVersion = input.baseVersion;
    output.pendingFolder = m_root + QStringLiteral("/pending");
    output.defaultRenderedContentType = defaultRenderedType(asset->originalType);
    return output;
}

Result<void> PhotoContentEditing::commitContentEdit(const PhotoEditingOutput &output)
{
    const QString rendered = output.renderedPath;
    // Every refusal goes through here to clean up the rendered file, but it deletes only what lies
    // directly in pending/, so an output that names some other path does not cost that file.
    auto refuse = [&](const QString &message) -> Result<void> {
        if (!rendered.isEmpty() && QFileInfo(rendered).absolutePath() == QDir::cleanPath(m_root + QStringLiteral("/pending")))
            QFile::remove(rendered);
        return fail(ErrorCode::fileWriteUnknown, message);
    };
    if (!output.adjustmentData)
        return refuse(QStringLiteral("The edit has no adjustment data."));
    // The file must lie directly in pending/ and be a regular file; isRealFile does not follow
    // links, so a symbolic link is refused.
    if (rendered.isEmpty() || QFileInfo(rendered).absolutePath() != QDir::cleanPath(m_root + QStringLiteral("/pending"))
        || !isRealFile(rendered))
        return refuse(QStringLiteral("The edited picture was not rendered."));
    // At most 64 << 20 = 67108864 bytes (64 MiB) are read. Both the type check and the later size
    // probe work on these bytes.
    const QByteArray head = readPhotoFile(rendered, qint64(64) << 20);
    if (PictureType::identifierForBytes(head) != output.renderedType)
        return refuse(QStringLiteral("The edited picture is not of its type."));

    // The lock lives until the function returns. The picture is read and checked before it is
    // taken, so that slow part does not hold up other writers.
    const Result<std::unique_ptr<PhotoWriteLock>> writeLock = m_index.openForWriting(false);
    if (!writeLock)
        return refuse(writeLock.error().message);
    const std::optional<PhotoAsset> indexed = m_library.fetchAsset(output.assetId);
    if (!indexed)
        return fail(ErrorCode::fileReadNoSuchFile);
    Result<QString> folder = m_library.assetFolder(*indexed);
    // The index only leads to the folder; the edit builds on the record read there under the lock,
    // so the version below counts up from what is on disk. A record with another UUID is not
    // accepted.
    std::optional<PhotoAsset> asset = folder ? readPhotoRecord(*folder) : std::nullopt;
    if (!asset || asset->uuid != indexed->uuid)
        return fail(ErrorCode::fileReadNoSuchFile);
    if (!canEditContent(*asset))
        return refuse(QStringLiteral("Photos does not let this photo be changed."));

    // Empty at version 0, when there is no edited file, so the cleanup at the end has nothing to
    // delete and the original stays.
    const QString oldCurrent = asset->currentVersion > 0 ? *folder + QLatin1Char('/') + asset->currentFileName() : QString();
    PhotoAsset edited = *asset;
    edited.currentVersion = asset->currentVersion + 1;
    edited.currentType = output.renderedType;
    edited.adjustment = output.adjustmentData;
    edited.modificationDate = QDateTime::currentDateTimeUtc();
    // Without a readable header, or with one side missing from it, the earlier width or height is
    // kept.
    if (const std::optional<PictureHeader> header = probePictureHeader(head, true)) {
        edited.pixelWidth = header->width.value_or(edited.pixelWidth);
        edited.pixelHeight = header->height.value_or(edited.pixelHeight);
    }
    const QString newCurrent = *folder + QLatin1Char('/') + edited.currentFileName();
    ::chmod(QFile::encodeName(rendered).constData(), 0600);
    // The picture moves in before the record is written, so asset.json does not name a file that
    // is not there yet. A rename cannot cross file systems; pending/ and the asset folders both
    // lie under m_root.
    if (::rename(QFile::encodeName(rendered).constData(), QFile::encodeName(newCurrent).constData()) != 0)
        return refuse(QStringLiteral("The photo library could not keep the edited picture."));
    // The rendered file has left pending/ by now, so the cleanup has to remove it under its new
    // name instead of calling refuse.
    if (Result<PhotoAsset> written = writeRecord(edited); !written) {
        QFile::remove(newCurrent);
        return fail(written.error());
    }
    // The record already holds the edit, so a failed index update does not undo it.
    if (Result<QSqlDatabase> db = m_index.database(); db)
        (void)m_index.upsertAsset(*db, edited);
    // The old picture goes last, once the record no longer names it. The comparison keeps the new
    // picture when both versions share one file name.
    if (!oldCurrent.isEmpty() && oldCurrent != newCurrent)
        QFile::remove(oldCurrent);
    (void)m_stamp.write(false);
    return {};
}

Result<bool> PhotoContentEditing::revertToOriginal(const QString &assetId)
{
    const Result<std::unique_ptr<PhotoWriteLock>> writeLock = m_index.openForWriting(false);
    if (!writeLock)
        return fail(writeLock.error());
    const std::optional<PhotoAsset> indexed = m_library.fetchAsset(assetId);
    if (!indexed)
        return fail(ErrorCode::fileReadNoSuchFile);
    Result<QString> folder = m_library.assetFolder(*indexed);
    std::optional<PhotoAsset> asset = folder ? readPhotoRecord(*folder) : std::nullopt;
    if (!asset)
        return fail(ErrorCode::fileReadNoSuchFile);
    if (!canEditContent(*asset))
        return fail(ErrorCode::fileWriteNoPermission, QStringLiteral("Photos does not let this photo be changed."));
    // With no edited version and no adjustment there is nothing to undo, and the modification date
    // stays as it was.
    if (asset->currentVersion == 0 && !asset->adjustment)
        return false;
    // The name is asked of the asset as read, since the copy below gives up its version and type.
    const QString oldCurrent = asset->currentVersion > 0 ? *folder + QLatin1Char('/') + asset->currentFileName() : QString();
    PhotoAsset reverted = *asset;
    reverted.currentVersion = 0;
    reverted.currentType.clear();
    reverted.adjustment.reset();
    reverted.modificationDate = QDateTime::currentDateTimeUtc();
    // The stored size may be that of the edited picture, for instance after a crop, so it is
    // probed again from at most 1 GiB of the original. If that fails, the stored size stays.
    if (Result<QString> original = m_library.originalPath(reverted); original)
        if (const std::optional<PictureHeader> header = probePictureHeader(readPhotoFile(*original, qint64(1) << 30), true)) {
            reverted.pixelWidth = header->width.value_or(reverted.pixelWidth);
            reverted.pixelHeight = header->height.value_or(reverted.pixelHeight);
        }
    if (Result<PhotoAsset> written = writeRecord(reverted); !written)
        return fail(written.error());
    if (Result<QSqlDatabase> db = m_index.database(); db)
        (void)m_index.upsertAsset(*db, reverted);
    // Deleted only after the record has gone back to version 0; a failed record write returns
    // above with the edited picture still in place.
    if (!oldCurrent.isEmpty())
        QFile::remove(oldCurrent);
    (void)m_stamp.write(false);
    return true;
}
