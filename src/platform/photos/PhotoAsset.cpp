/*
 * Converts an asset's record between its struct and its JSON form, with the date and UUID helpers
 * that form relies on. Reading is strict about the two fields that name things on disk, the UUID
 * and the original's file name, and refuses the record if either is unfit. Other missing or
 * mistyped fields fall back to defaults. Dates pass through one fixed reference instant in both
 * directions, so they survive a round trip to the millisecond.
 */
#include "platform/photos/PhotoAsset.h"

#include "platform/codec/PictureType.h"
#include "platform/photos/PhotoFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

namespace {

const QDateTime &referenceDate()
{
    // Built on the first call and shared afterwards; the language makes this initialisation happen
    // once even with several threads.
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

QJsonValue dateValue(const std::optional<QDateTime> &date)
{
    // A missing and an invalid date both become JSON null, which dateFrom reads back as no date.
    if (!date || !date->isValid())
        return QJsonValue::Null;
    return photoReferenceSeconds(*date);
}

std::optional<QDateTime> dateFrom(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return photoDateFromReferenceSeconds(value.toDouble());
}

} // namespace

double photoReferenceSeconds(const QDateTime &date)
{
    // Dividing by a floating-point number keeps the milliseconds: 1500 ms after the reference is
    // 1.5, and one second before it is -1.0.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime photoDateFromReferenceSeconds(double seconds)
{
    // Rounded, not truncated, so a product that lands just below a whole number does not lose a
    // millisecond.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

bool isPhotoUuid(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The hyphens follow from the group lengths: 8 digits fill 0 to 7, then each group of 4
        // puts the next hyphen 5 further on, leaving 24 to 35 for the last 12.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

QString newPhotoUuid()
{
    // Qt prints the digits in lower case, which isPhotoUuid refuses, and with braces the text
    // would be 38 characters long.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString PhotoAsset::localIdentifier() const
{
    return QStringLiteral("asset/") + uuid;
}

QString PhotoAsset::currentFileName() const
{
    if (currentVersion <= 0)
        return {};
    return QStringLiteral("current-%1.%2").arg(currentVersion).arg(fileExtensionForType(currentType));
}

QJsonObject PhotoAsset::toJson() const
{
    QJsonObject json;
    json[QStringLiteral("uuid")] = uuid;
    json[QStringLiteral("mediaType")] = int(mediaType);
    json[QStringLiteral("creationDate")] = dateValue(creationDate);
    json[QStringLiteral("modificationDate")] = dateValue(modificationDate);
    json[QStringLiteral("addedDate")] = dateValue(addedDate);
    json[QStringLiteral("originalName")] = originalName;
    json[QStringLiteral("originalType")] = originalType;
    // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53.
    json[QStringLiteral("pixelWidth")] = double(pixelWidth);
    json[QStringLiteral("pixelHeight")] = double(pixelHeight);
    json[QStringLiteral("duration")] = duration;
    json[QStringLiteral("favorite")] = favorite;
    json[QStringLiteral("readOnly")] = readOnly;
    json[QStringLiteral("lensModel")] = lensModel;
    json[QStringLiteral("kinds")] = QJsonArray::fromStringList(kinds);
    json[QStringLiteral("currentVersion")] = currentVersion;
    json[QStringLiteral("currentType")] = currentType;
    // Without an adjustment the key is left out, and fromJson takes its absence as none.
    if (adjustment) {
        QJsonObject data;
        data[QStringLiteral("formatIdentifier")] = adjustment->formatIdentifier;
        data[QStringLiteral("formatVersion")] = adjustment->formatVersion;
        // Base64, because the editor's bytes need not be valid text and a JSON string must be.
        data[QStringLiteral("data")] = QString::fromLatin1(adjustment->data.toBase64());
        json[QStringLiteral("adjustment")] = data;
    }
    return json;
}

std::optional<PhotoAsset> PhotoAsset::fromJson(const QJsonObject &json)
{
    PhotoAsset asset;
    asset.uuid = json.value(QStringLiteral("uuid")).toString();
    asset.originalName = json.value(QStringLiteral("originalName")).toString();
    // The name serves as a single path component, so a slash, "." or ".." would make the path lead
    // somewhere other than a file in the folder.
    if (!isPhotoUuid(asset.uuid) || asset.originalName.isEmpty() || asset.originalName.contains(u'/')
        || asset.originalName == QLatin1String(".") || asset.originalName == QLatin1String(".."))
        return std::nullopt;
    const int media = json.value(QStringLiteral("mediaType")).toInt();
    // Missing and unlisted numbers both end as unknown, not as the struct's default of image.
    asset.mediaType = media == 2 ? PhotoMediaType::video : media == 1 ? PhotoMediaType::image : PhotoMediaType::unknown;
    asset.creationDate = dateFrom(json.value(QStringLiteral("creationDate")));
    asset.modificationDate = dateFrom(json.value(QStringLiteral("modificationDate")));
    asset.addedDate = dateFrom(json.value(QStringLiteral("addedDate"))).value_or(QDateTime());
    asset.originalType = json.value(QStringLiteral("originalType")).toString();
    asset.pixelWidth = qint64(json.value(QStringLiteral("pixelWidth")).toDouble());
    asset.pixelHeight = qint64(json.value(QStringLiteral("pixelHeight")).toDouble());
    asset.duration = json.value(QStringLiteral("duration")).toDouble();
    asset.favorite = json.value(QStringLiteral("favorite")).toBool();
    asset.readOnly = json.value(QStringLiteral("readOnly")).toBool();
    asset.lensModel = json.value(QStringLiteral("lensModel")).toString();
    for (const QJsonValue &kind : json.value(QStringLiteral("kinds")).toArray())
        asset.kinds.append(kind.toString());
    asset.currentVersion = std::max(0, json.value(QStringLiteral("currentVersion")).toInt());
    asset.currentType = json.value(QStringLiteral("currentType")).toString();
    // The type supplies the extension of current-<n>, so a version without one cannot be located;
    // the asset falls back to its original.
    if (asset.currentVersion > 0 && asset.currentType.isEmpty())
        asset.currentVersion = 0;
    const QJsonValue adjustment = json.value(QStringLiteral("adjustment"));
    if (adjustment.isObject()) {
        const QJsonObject data = adjustment.toObject();
        asset.adjustment = PhotoAdjustmentData{
            data.value(QStringLiteral("formatIdentifier")).toString(),
            data.value(QStringLiteral("formatVersion")).toString(),
            QByteArray::fromBase64(data.value(QStringLiteral("data")).toString().toLatin1())};
    }
    return asset;
}

std::optional<PhotoAsset> readPhotoRecord(const QString &folder)
{
    const QByteArray bytes = readPhotoFile(folder + QStringLiteral("/asset.json"));
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    if (!json.isObject())
        return std::nullopt;
    return PhotoAsset::fromJson(json.object());
}
