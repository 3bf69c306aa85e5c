/*
 * Turns raw bytes into a new asset in two stages. The first works out type, size, dates, lens and
 * name in memory, and refuses bytes of no known type before a folder is made. The second runs
 * under the write lock: it fills a hidden folder, measures a video from the file just written,
 * saves the record and renames the folder into place. That rename is the commit; the index row and
 * the stamp come after it and cannot fail the call. For the date taken and the lens, the caller's
 * options win over the bytes, and the bytes over the source file.
 */
#include "platform/photos/PhotoAssetWriter.h"

#include "platform/AtomicWrite.h"
#include "platform/PlistValue.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "platform/media/MediaAsset.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoChangeStamp.h"
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoIndex.h"
#include "platform/photos/PhotoLibraryErrors.h"
#include "platform/photos/PhotoWriteLock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>

#include <cstdio>

#include <sys/stat.h>

namespace {

// EXIF facts of a new photo, read through the decoder route.
struct TakenFacts {
    std::optional<QDateTime> taken;
    QString lens;
};

// The date properties are tried in order and the first that parses wins; one that is present but
// unreadable does not stop the search. Finding nothing is no error, the fields just stay empty.
TakenFacts takenFacts(const QByteArray &bytes)
{
    TakenFacts facts;
    const std::optional<ImageMetadata> metadata = readPictureMetadata(bytes);
    if (!metadata)
        return facts;
    // EXIF's dates reach the metadata as the XMP properties they map to (DateTimeOriginal as
    // photoshop:DateCreated, DateTimeDigitized as xmp:CreateDate), next to any XMP copies.
    for (const char *path : {"exif:DateTimeOriginal", "photoshop:DateCreated", "exif:DateTimeDigitized", "xmp:CreateDate"}) {
        if (const std::optional<MetadataTag> tag = metadata->tag(QString::fromLatin1(path)); tag && !tag->text.isEmpty()) {
            QDateTime date = QDateTime::fromString(tag->text, Qt::ISODateWithMs);
            if (!date.isValid())
                date = QDateTime::fromString(tag->text, Qt::ISODate);
            // EXIF's own form, such as "2024:05:01 10:20:30", is 19 characters long. The format
            // must match the whole text, so anything after that, such as fractions of a second, is
            // cut off first.
            if (!date.isValid())
                date = QDateTime::fromString(tag->text.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
            if (date.isValid()) {
                facts.taken = date;
                break;
            }
        }
    }
    for (const char *path : {"exifEX:LensModel", "aux:Lens"}) {
        if (const std::optional<MetadataTag> tag = metadata->tag(QString::fromLatin1(path)); tag && !tag->text.isEmpty()) {
            facts.lens = tag->text;
            break;
        }
    }
    // Only when neither property gave a name are the bytes searched directly.
    if (facts.lens.isEmpty())
        facts.lens = exifLensModel(bytes);
    return facts;
}

// HEIF files name their auxiliary images by URN; a depth map's ends in "depth".
bool heifHasDepth(const QByteArray &bytes)
{
    // A plain search through all the bytes, without parsing the boxes: the auxC box type must
    // occur along with one of the two URN endings.
    return bytes.contains("auxC") && (bytes.contains("auxiliary:depth") || bytes.contains("aux:depth"));
}

QString videoType(const QByteArray &bytes)
{
    // An ISO media file starts with a 4-byte box size, then "ftyp", then the 4-byte major brand,
    // so 12 bytes are the least that can be judged.
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return {};
    const QByteArray brand = bytes.mid(8, 4);
    // HEIF and AVIF pictures use the same container, and without this test they would be taken for
    // MPEG-4 videos.
    if (brand.startsWith("heic") || brand.startsWith("heix") || brand.startsWith("mif1") || brand.startsWith("msf1")
        || brand.startsWith("avif") || brand.startsWith("heim") || brand.startsWith("heis"))
        return {};
    // Brands are four characters, so QuickTime's is padded with two spaces. Other brands that
    // reach this line count as MPEG-4.
    return brand == "qt  " ? QStringLiteral("com.apple.quicktime-movie") : QStringLiteral("public.mpeg-4");
}

} // namespace

PhotoAssetWriter::PhotoAssetWriter(QString root, PhotoIndex &index, PhotoChangeStamp &stamp, std::function<Result<void>()> makeRoot)
    : m_root(std::move(root)), m_index(index), m_stamp(stamp), m_makeRoot(std::move(makeRoot))
{
}

Result<QString> PhotoAssetWriter::createAsset(const QByteArray &bytes, const PhotoCreationOptions &options)
{
    if (Result<void> made = m_makeRoot(); !made)
        return fail(made.error());
    if (Result<void> open = m_index.ensureOpen(); !open)
        return fail(open.error());

    PhotoAsset asset;
    // This one UUID names the hidden folder, the final folder and the returned identifier.
    asset.uuid = newPhotoUuid();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    asset.addedDate = options.addedDate.value_or(now);
    asset.modificationDate = now;
    asset.favorite = options.favorite;
    asset.readOnly = options.readOnly;
    asset.kinds = options.kinds;
    asset.lensModel = options.lensModel;

    QString type = PictureType::identifierForBytes(bytes);
    if (type.isEmpty())
        type = videoType(bytes);
    // The name counts only when the bytes gave no answer, so a JPEG called "a.kvp" is still a
    // JPEG.
    if (type.isEmpty() && options.name && QFileInfo(*options.name).suffix().toLower() == QLatin1String("kvp"))
        type = PictureType::layerPackage();
    if (type.isEmpty())
        return fail(ErrorCode::fileReadCorrupt, QStringLiteral("The photo library takes only pictures and videos."));
    asset.originalType = type;
    // An identifier that ContentType does not know is treated as a picture.
    const bool video = ContentType::fromIdentifier(type) && ContentType::fromIdentifier(type)->conformsTo(QStringLiteral("public.movie"));
    asset.mediaType = video ? PhotoMediaType::video : PhotoMediaType::image;
    // Videos take neither branch; their size and duration are measured once the file is on disk.
    if (!video && type != PictureType::layerPackage()) {
        if (const std::optional<PictureHeader> header = probePictureHeader(bytes, true)) {
            asset.pixelWidth = header->width.value_or(0);
            asset.pixelHeight = header->height.value_or(0);
        }
        const TakenFacts facts = takenFacts(bytes);
        asset.creationDate = facts.taken;
        if (asset.lensModel.isEmpty())
            asset.lensModel = facts.lens;
        if ((type == PictureType::heic() || type == PictureType::heif()) && heifHasDepth(bytes) && !asset.kinds.contains(QStringLiteral("depth")))
            asset.kinds.append(QStringLiteral("depth"));
    } else if (type == PictureType::layerPackage()) {
        // A package states its canvas size at the top of its property list; its thumbnails
        // fill by it.
        if (const Result<PlistValue> root = PlistValue::fromBinary(bytes); root && root->toDictionary()) {
            const PlistDictionary &package = *root->toDictionary();
            auto side = [&package](const QString &key) -> qint64 {
                const PlistValue *value = package.find(key);
                const std::int64_t read = value ? value->toInteger().value_or(0) : 0;
                // A missing, non-integer or out-of-range side all come back as 0, meaning unknown.
                return read >= 1 && read <= 30000 ? qint64(read) : 0;
            };
            const qint64 width = side(QStringLiteral("width"));
            const qint64 height = side(QStringLiteral("height"));
            // Both sides or neither: a width of 4000 with an unusable height leaves the size at 0
            // by 0.
            if (width > 0 && height > 0) {
                asset.pixelWidth = width;
                asset.pixelHeight = height;
            }
        }
    }
    // A picture re-encoded from a file: the file's facts the new bytes may have lost (its date
    // taken and lens model), its time when it has no date taken, its name.
    std::optional<QDateTime> fileDate = options.fileDate;
    QString sourceName;
    if (!options.sourceFile.isEmpty() && isRealFile(options.sourceFile)) {
        const QFileInfo source(options.sourceFile);
        sourceName = source.completeBaseName();
        if (!fileDate)
            fileDate = source.lastModified().toUTC();
        // The source is read again only when the new bytes left a gap, and what they did supply is
        // kept.
        if (!video && type != PictureType::layerPackage() && (!asset.creationDate || asset.lensModel.isEmpty())) {
            const TakenFacts facts = takenFacts(readPhotoFile(options.sourceFile, qint64(1) << 30));
            if (!asset.creationDate)
                asset.creationDate = facts.taken;
            if (asset.lensModel.isEmpty())
                asset.lensModel = facts.lens;
        }
    }
    // The caller's date replaces even one found in the bytes. After it come the date taken, the
    // file's time and the present, so creationDate is set from here on and the fallback name can
    // use it.
    if (options.creationDate)
        asset.creationDate = options.creationDate;
    if (!asset.creationDate)
        asset.creationDate = fileDate;
    if (!asset.creationDate)
        asset.creationDate = now;

    QString name = options.name ? safePhotoFileName(*options.name) : QString();
    // completeBaseName() drops only the last suffix: "trip.edit.heic" gives "trip.edit", followed
    // by the extension of the new type.
    if (name.isEmpty() && !sourceName.isEmpty())
        name = safePhotoFileName(sourceName + QLatin1Char('.') + fileExtensionForType(type));
    if (name.isEmpty())
        name = QStringLiteral("Photo %1.%2")
                   .arg(asset.creationDate->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")),
                        fileExtensionForType(type == PictureType::layerPackage() ? type : type));
    // Only a name without a suffix gets one: "clip" becomes "clip.mp4" for MPEG-4 and "clip.mov"
    // for other videos, while "clip.m4v" stays.
    if (video && QFileInfo(name).suffix().isEmpty())
        name += type == QLatin1String("public.mpeg-4") ? QStringLiteral(".mp4") : QStringLiteral(".mov");
    asset.originalName = name;

    // Opened before the write lock is taken: opening takes the lock itself (repair, rebuild),
    // and the two are always taken in that order.
    const Result<std::unique_ptr<PhotoWriteLock>> writeLock = m_index.openForWriting(true);
    if (!writeLock)
        return fail(writeLock.error());
    const QString assets = m_root + QStringLiteral("/assets");
    // A sibling of the final folder, so that the rename stays within one directory and the photo
    // appears in a single step.
    const QString incoming = assets + QStringLiteral("/.incoming-") + asset.uuid;
    const QString final = assets + QLatin1Char('/') + asset.uuid;
    // Failures from writing the original up to the rename leave through here, so that no
    // half-filled hidden folder stays behind.
    auto abandon = [&](const Error &error) -> Result<QString> {
        removeTree(incoming);
        return fail(error);
    };
    if (::mkdir(QFile::encodeName(incoming).constData(), 0700) != 0
        || ::mkdir(QFile::encodeName(incoming + QStringLiteral("/original")).constData(), 0700) != 0)
        return fail(photoWriteError(QStringLiteral("make the photo's folder")));
    const QString original = incoming + QStringLiteral("/original/") + name;
    {
        QFile file(original);
        // NewOnly refuses to overwrite. The byte count catches a short write, and flush() brings
        // errors from Qt's buffer out here, before the photo is committed.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
            return abandon(Error::make(ErrorCode::fileWriteUnknown, QStringLiteral("The photo could not be written.")));
        ::chmod(QFile::encodeName(original).constData(), 0444);
    }
    if (video) {
        // Needs the original on disk and closed, which the block above ensures by ending the
        // file's scope.
        MediaAsset media(original);
        Result<VideoSizeAndDuration> measured = blockingLoad<VideoSizeAndDuration>([&] { return media.loadSizeAndDuration(); });
        if (!measured)
            return abandon(measured.error());
        asset.pixelWidth = qint64(measured->width);
        asset.pixelHeight = qint64(measured->height);
        asset.duration = measured->duration;
    }
    // Written after the measuring, because a video's size and duration belong in the record.
    if (Result<void> written = writeFileAtomically(incoming + QStringLiteral("/asset.json"),
                                                   QJsonDocument(asset.toJson()).toJson(QJsonDocument::Indented));
        !written)
        return abandon(written.error());
    ::chmod(QFile::encodeName(incoming + QStringLiteral("/original")).constData(), 0555);
    // The commit: the folder appears whole under its UUID.
    if (::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(final).constData()) != 0)
        return abandon(photoWriteError(QStringLiteral("add the photo")));
    if (Result<QSqlDatabase> db = m_index.database(); db)
        (void)m_index.upsertAsset(*db, asset);  // a missed row is found by the next open
    (void)m_stamp.write(false);
    return asset.localIdentifier();
}
