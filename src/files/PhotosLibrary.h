#pragma once

#include "files/PictureFile.h"
#include "model/CanvasSnapshot.h"
#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/photos/PhotoEditing.h"
#include "platform/photos/PhotoFetchResult.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct PhotoAsset;

// The program's way into the user's photo library (the shared PhotoLibrary): what a fetch lets
// through, the album list, reading a photo or video into a picture, saving a picture back into
// its photo, and the access answer. Keeps no state: every call fetches afresh.
namespace PhotosLibrary {

// One row of the album list.
struct Album {
    QString id;      // "all", or the collection's local identifier
    QString title;
    int count = 0;   // assets the fetch options let through, when the list was made
    QString symbol;  // the icon's symbol name
    bool isSmart = false;

    bool operator==(const Album &) const = default;
};

// Images, and videos too while the include-videos setting is on; newest first.
PhotoFetchOptions fetchOptions();

// The assets of an album; the whole library for "all" or an id that names no collection.
PhotoFetchResult assets(const QString &albumId);

// "All Photos", the smart albums that hold something, then the user's albums with folders
// flattened in place. Synchronous.
QList<Album> albums();

// Asks for read-write access; the completion runs on the main thread with true when it is
// granted (authorized or limited). Any thread.
void requestAccess(std::function<void(bool)> completion);

// The asset's change date (changeDate); none for no such asset or no date.
std::optional<QDateTime> modificationDate(const QString &assetId);
// When the asset last changed: its modification date, or the time its current version's file
// was written when that is later (a version saved over as a file, from the file manager,
// shows as changed).
std::optional<QDateTime> changeDate(const PhotoAsset &asset);

// The original's file name without its extension; "Photo" when it has none.
QString originalFilename(const PhotoAsset &asset);

// Reads one photo or video of the library, synchronously. No such asset (any id that is not
// "asset/" and an upper-case UUID of the library) fails with fileReadNoSuchFile.
Result<PictureFile> loadPicture(const QString &assetId, const QString &albumId);

// The file of a video asset of the library, for its player; none for no such video.
std::optional<QString> videoFile(const QString &assetId);

using SaveBackCompletion = std::function<void(const std::optional<Error> &error)>;

// Main thread. Writes the picture into the photo as a new version with the program's
// adjustment data. The completion runs exactly once, on the main thread, after this returns.
// A missing asset fails with fileReadNoSuchFile, one that may not be changed with
// kolvaneRefused (no editing input is asked for either).
void saveBack(const QString &assetId, const CanvasSnapshot &picture, const std::optional<ImageMetadata> &metadata,
              SaveBackCompletion completion);

// Renders the picture into a new output for the input, with the program's adjustment data:
// the output's default type when the library keeps it, else JPEG, at quality 0.95, on white,
// metadata kept, written atomically. Synchronous, any thread.
Result<PhotoEditingOutput> makeEditingOutput(const PhotoEditingInput &input, const CanvasSnapshot &picture,
                                             const std::optional<ImageMetadata> &metadata);

// The thumbnail of a layer package's file: its active frame flattened, reduced (area-averaged)
// so that its longer side is at most `maxPixelSize`, never enlarged. The layers' pictures are
// decoded through the program's decoder route; a package that does not read fails as opening
// it would. Any thread.
Result<QImage> packageThumbnail(const QString &path, int maxPixelSize);

// Gives the library's image managers the thumbnails of the types the codec does not read
// (layer packages), so that their assets show in the picker's and the library's grids.
void installThumbnailMakers();

// The adjustment data the program leaves on the photos it saved back.
PhotoAdjustmentData adjustmentData();

} // namespace PhotosLibrary
