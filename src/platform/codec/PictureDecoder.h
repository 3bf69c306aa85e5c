#pragma once

#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/TimedImage.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Limits for decoding bytes that come from outside. Sizes in headers are checked against them
// before anything is allocated; a picture over the pixel cap is refused as corrupt.
struct DecodeOptions {
    // One image (or an animation's canvas). The default lies above the largest frame the
    // canvas model takes (805,306,368 bytes, about 200 megapixels).
    qint64 maxPixels = qint64(1) << 28;
    // All frames of an animation together; frames past it are not read, as if the file ended.
    qint64 maxTotalBytes = qint64(4) << 30;

    bool operator==(const DecodeOptions &) const = default;
};

// One line of the Info tab: "Format", "File size", "Stored size", "Frames", "Resolution",
// "Color profile", "Bit depth".
struct PictureFact {
    QString label;
    QString value;

    bool operator==(const PictureFact &) const = default;
};

// What decodePicture returns.
struct DecodedPicture {
    QList<TimedImage> frames;                  // upright, premultiplied RGBA8888; at least one
    int loopCount = 0;                         // 0 = forever, also when the file stores none
    std::optional<ImageMetadata> metadata;     // of image 0, structural tags removed
    QList<PictureFact> facts;
    int skippedPages = 0;                      // images of the file that were not read
    bool isJPEG = false;
    // The file breaks off (or is damaged) inside image 0 after some of its rows: frames[0]
    // holds what decoded, the rest transparent (grey for a baseline JPEG; a progressive JPEG
    // at the detail its completed scans give). Such a picture has exactly one frame.
    bool incomplete = false;

    bool operator==(const DecodedPicture &) const = default;
};

// Decodes any picture file we read: JPEG, PNG (animated too), GIF, TIFF, WebP, HEIC/HEIF,
// camera raws, BMP and icons. GIF, PNG and WebP files of two or more images give all their
// frames, composited to the full canvas; other multi-image files give their first image and
// count the rest as skipped pages. Unreadable bytes fail with fileReadCorrupt. Pure and
// thread-safe.
Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options = {});

// The Info facts decodePicture gives for the same bytes, read from image 0 alone (a JPEG at an
// eighth of its size): for a file the program has just written itself. Fails as decodePicture
// does. Pure and thread-safe.
Result<QList<PictureFact>> readPictureFacts(const QByteArray &bytes, const DecodeOptions &options = {});

// The type identifiers decodePicture has a decoder for (camera raws included). Built once;
// any thread.
const QSet<QString> &readablePictureTypes();

// What a picture's headers say about its size: the pixel width and height of image 0 (none
// when the header leaves them out or gives 0) and how many images the file holds. The size is
// the one the header states; `orientation` is the EXIF orientation (1 … 8) the decoder turns
// that size by to give the upright picture, so 5 to 8 swap the two. It is 1 for formats whose
// stated size is already upright (HEIF) and where nothing turns the picture.
struct PictureHeader {
    std::optional<qint64> width;
    std::optional<qint64> height;
    qint64 imageCount = 1;
    int orientation = 1;

    bool operator==(const PictureHeader &) const = default;
};

// The Info facts a file's header gives before any decode, as decodePicture would give them
// without what only decoding reads (resolution, colour profile, bit depth): the format, the
// file size of `byteCount`, the stored size and an animation's frame count. Pure.
QList<PictureFact> headerFacts(const QString &type, qint64 byteCount, const PictureHeader &header);

// Reads the size and image count from the headers alone, decoding no pixels. `bytes` may be
// only the start of a file (`complete` false): formats whose facts can lie anywhere in the
// file (GIF images, TIFF directories, WebP, HEIF, camera raws, icons) then answer none, as
// does a JPEG or PNG whose header lies past the end. None for bytes of no type we read.
// Pure and thread-safe.
std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete);

// Image 0 of a JPEG decoded at 1/factor of its size (factor 2, 4 or 8) by the JPEG decoder
// itself, then turned upright: the reduced copy of a large photo. Fails with fileReadCorrupt
// for anything but a readable JPEG or another factor.
Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options = {});

// Image 0, upright, reduced (area-averaged) so that its longer side is at most maxPixelSize;
// smaller pictures keep their size. JPEGs are subsampled while decoding where that suffices.
Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options = {});

// The delay a frame shows for, from the delay its file states: none, 0 or less give 0.1 s.
double frameDelay(std::optional<double> statedSeconds);
