#pragma once

#include "platform/Result.h"
#include "platform/photos/PhotoAsset.h"

#include <QString>

#include <optional>

// What an editor starts from: the photo as a file it may read (the original with the
// adjustment data when the editor can take up its own edits again, else the current version),
// its type and the asset's state at the time it was asked.
struct PhotoEditingInput {
    QString assetId;
    PhotoMediaType mediaType = PhotoMediaType::image;
    QString fullSizeImagePath;
    QString uniformTypeIdentifier;
    std::optional<PhotoAdjustmentData> adjustmentData;
    int baseVersion = 0;
    // Where the output's rendered file goes and the type it renders in by default, set by the
    // library: an editor makes its output from the input alone, touching only files.
    QString pendingFolder;
    QString defaultRenderedContentType;

    bool operator==(const PhotoEditingInput &) const = default;
};

// What an editor hands back: the rendered file (in the library's pending/ folder until it is
// committed) and the adjustment data that describes the edit.
struct PhotoEditingOutput {
    QString assetId;
    int baseVersion = 0;
    QString pendingFolder;
    // The original's type when it is JPEG, HEIC or PNG, else JPEG.
    QString defaultRenderedContentType;
    std::optional<PhotoAdjustmentData> adjustmentData;
    QString renderedType;   // set by renderedContentPath
    QString renderedPath;

    bool operator==(const PhotoEditingOutput &) const = default;

    // The output of an input, from what the input carries (no library is asked). An input
    // that names no pending folder has none.
    static Result<PhotoEditingOutput> forInput(const PhotoEditingInput &input);

    // The file to render into for a type: a new name in pending/. JPEG, HEIC, PNG, TIFF, GIF
    // and BMP are taken; any other type is refused.
    Result<QString> renderedContentPath(const QString &type);
};
