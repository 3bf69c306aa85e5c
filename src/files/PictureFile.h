#pragma once

#include "files/QuickCopy.h"
#include "files/VideoSource.h"
#include "model/CanvasSnapshot.h"
#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/PictureDecoder.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

struct PhotoAsset;
struct PictureLook;

// One opened picture as the viewer sees it: where it came from, the type it was read as, its
// canvas, metadata and Info facts, what was left out, and the quick copy of a large photo.
struct PictureFile {
    QUrl url;
    QString type;
    std::optional<QDateTime> modified;
    CanvasSnapshot snapshot;
    std::optional<ImageMetadata> metadata;
    QList<PictureFact> facts;
    int skippedPages = 0;
    bool incomplete = false;  // the file broke off inside the picture: only part of it shows
    std::optional<QString> title;
    std::optional<VideoSource> video;
    QImage small;  // null when there is no quick copy
    // The quick copy still being made when the decode was done, when it was: it may be taken
    // once done (QuickCopy::copyFor the picture's size).
    std::shared_ptr<QuickCopy::Beside> lateSmall;

    bool operator==(const PictureFile &) const = default;

    // Given to a read: called at most once, on a worker, with a first look at a large JPEG as
    // soon as its quick copy is made beside the full decode (which may have ended by then).
    using LookSink = std::function<void(const PictureLook &look)>;

    // Reads a photo URL of the photo library, a video, a layer package (".kvp" in any letter
    // case) or any picture file, synchronously on the calling thread; touches no shared state.
    // The type comes from the file name; a name we do not know reads as PNG, while the decoder
    // goes by the bytes. The first failure is the error: the file system's, the package
    // reader's, the decoder's, or the photo and video loaders'.
    // With `firstLook`, a large JPEG's quick copy goes to it while the full decode runs.
    static Result<PictureFile> open(const QUrl &url, const LookSink &firstLook = {});
    // The picture the bytes of a file of that type make (a package through the model, a picture
    // through the picture budget's decode with a quick copy of one large frame); no URL or date.
    // `firstLook` gets a look with no URL or date.
    static Result<PictureFile> fromBytes(const QByteArray &bytes, const QString &type, const LookSink &firstLook = {});

    // The type a file is read as, from its name alone: ".kvp" in any letter case is the layer
    // package, a known extension its type (videos included), anything else PNG.
    static QString typeForFileName(const QString &fileName);

    // The Info facts of a layer package of that many bytes: ("Format", "KVP") and ("File size",
    // the byte count as the file manager shows it).
    static QList<PictureFact> packageFacts(qint64 byteCount);

    // The picture of a video file: its poster frame as a one-frame canvas, its VideoSource and
    // its facts, measured synchronously on the calling thread. A video whose size, duration or
    // poster cannot be read fails with that error; an unreadable frame rate is 30.
    static Result<PictureFile> openVideo(const QUrl &url, const std::optional<QDateTime> &modified);

    // The picture of a video asset of the photo library (PhotosLibrary.cpp): its poster, at most
    // 3840 on the longer side, as one frame, with a VideoSource under the photo URL at 30 fps.
    static Result<PictureFile> openPhotosVideo(const PhotoAsset &asset, const QString &assetId, const QString &albumId);
};

// A picture file still being read, as its quick copy shows it: where it is, the type it is read
// as, its date and the look.
struct PictureLook {
    QUrl url;
    QString type;
    std::optional<QDateTime> modified;
    QuickCopy::Look look;
};
