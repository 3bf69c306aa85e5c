#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PhotoChangeStamp;
class PhotoIndex;

// What a new asset starts with beyond its bytes. Without a name it is called after its source
// file, else "Photo yyyy-MM-dd HH.mm.ss" (its creation date), with the type's extension. Without
// a creation date it is the EXIF date taken (DateTimeOriginal, then CreateDate), else the file's
// time, else now. The rest is for fixtures.
struct PhotoCreationOptions {
    std::optional<QString> name;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> fileDate;
    // The file the picture was opened from, when the bytes are its picture encoded anew: the
    // asset takes its name (with the new bytes' extension), its time as the file date, and the
    // date taken and lens model of its EXIF where the bytes lost them.
    QString sourceFile;
    std::optional<QDateTime> addedDate;
    bool favorite = false;
    bool readOnly = false;
    QStringList kinds;
    QString lensModel;
};

// Adds new assets: the type, size and EXIF facts read from the bytes, the folder written whole
// under a hidden name and committed by renaming it to its UUID, then the index row and the stamp.
class PhotoAssetWriter {
public:
    PhotoAssetWriter(QString root, PhotoIndex &index, PhotoChangeStamp &stamp, std::function<Result<void>()> makeRoot);

    // The new asset's local identifier.
    Result<QString> createAsset(const QByteArray &bytes, const PhotoCreationOptions &options);

private:
    QString m_root;
    PhotoIndex &m_index;
    PhotoChangeStamp &m_stamp;
    std::function<Result<void>()> m_makeRoot;
};
