#pragma once

#include "platform/Result.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/photos/PhotoEditing.h"

#include <QString>

#include <functional>

class PhotoChangeStamp;
class PhotoIndex;
class PhotoLibrary;

// Edits of an asset's content: the input an editor starts from, the output it renders into the
// library's pending folder, the commit that makes the rendered file the asset's next version,
// and the revert to the original.
class PhotoContentEditing {
public:
    PhotoContentEditing(const PhotoLibrary &library, PhotoIndex &index, PhotoChangeStamp &stamp,
                        std::function<Result<void>()> makeRoot);

    bool canEditContent(const PhotoAsset &asset) const;
    Result<PhotoEditingInput> contentEditingInput(const QString &assetId,
                                                  const std::function<bool(const PhotoAdjustmentData &)> &canHandle) const;
    Result<PhotoEditingOutput> makeEditingOutput(const PhotoEditingInput &input) const;
    Result<void> commitContentEdit(const PhotoEditingOutput &output);
    // True when there was an edit to revert.
    Result<bool> revertToOriginal(const QString &assetId);

private:
    Result<PhotoAsset> writeRecord(const PhotoAsset &asset) const;

    const PhotoLibrary &m_library;
    QString m_root;
    PhotoIndex &m_index;
    PhotoChangeStamp &m_stamp;
    std::function<Result<void>()> m_makeRoot;
};
