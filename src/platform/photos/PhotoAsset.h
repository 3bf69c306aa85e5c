#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Media types of the library's assets.
enum class PhotoMediaType { unknown = 0, image = 1, video = 2 };

// What an editor left on an asset to find its own edits again: who made them, in which format
// version, and its own bytes.
struct PhotoAdjustmentData {
    QString formatIdentifier;
    QString formatVersion;
    QByteArray data;

    bool operator==(const PhotoAdjustmentData &) const = default;
};

// One asset of the library as its record (asset.json) states it. A plain value: a copy of the
// record at the time it was read.
struct PhotoAsset {
    QString uuid;                          // upper-case 8-4-4-4-12; the folder's name
    PhotoMediaType mediaType = PhotoMediaType::image;
    std::optional<QDateTime> creationDate; // taken (EXIF) or added
    std::optional<QDateTime> modificationDate;
    QDateTime addedDate;
    QString originalName;                  // file name of the original, one path component
    QString originalType;                  // type identifier of the original's bytes
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    double duration = 0;                   // seconds, videos only
    bool favorite = false;
    bool readOnly = false;                 // shared and synced photos: never edited
    QString lensModel;                     // EXIF lens model, for the self-portrait album
    // Fixture-only kinds the library cannot tell from the bytes: "live", "burst", "depth".
    QStringList kinds;
    int currentVersion = 0;                // 0: the original is the current version
    QString currentType;                   // type of current-<n>, when there is one
    std::optional<PhotoAdjustmentData> adjustment;

    bool operator==(const PhotoAsset &) const = default;

    // "asset/" + uuid.
    QString localIdentifier() const;
    // current-<n>.<ext> inside the asset's folder; empty while the original is current.
    QString currentFileName() const;

    QJsonObject toJson() const;
    // None for a record that is not an object of ours (no valid uuid, no original name).
    static std::optional<PhotoAsset> fromJson(const QJsonObject &json);
};

// The record's dates are seconds since 2001-01-01 00:00:00 UTC.
double photoReferenceSeconds(const QDateTime &date);
QDateTime photoDateFromReferenceSeconds(double seconds);

// True for exactly 36 characters: upper-case hexadecimal digits in 8-4-4-4-12 groups.
bool isPhotoUuid(QStringView text);
// A new upper-case UUID in its 8-4-4-4-12 form.
QString newPhotoUuid();

// The record asset.json in an asset's folder; none when it is missing or not a record.
std::optional<PhotoAsset> readPhotoRecord(const QString &folder);
