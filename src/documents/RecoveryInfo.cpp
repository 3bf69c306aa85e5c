/*
 * Turns a recovery record into compact JSON and back. Dates travel as seconds counted from one
 * fixed reference date, with the milliseconds as the fraction. Reading checks the type and range
 * of each value before converting it, so a damaged record gives none instead of a half-filled one.
 */
#include "documents/RecoveryInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

QDateTime RecoveryInfo::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

QByteArray RecoveryInfo::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    // A date 1500 ms after the reference is written as 1.5; dates before it come out negative.
    object.insert(QStringLiteral("date"), double(referenceDate().msecsTo(date)) / 1000.0);
    object.insert(QStringLiteral("pid"), pid);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<RecoveryInfo> RecoveryInfo::fromJSON(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    const QJsonValue pid = object.value(QStringLiteral("pid"));
    if (!name.isString() || !date.isDouble() || !pid.isDouble())
        return std::nullopt;
    const double seconds = date.toDouble();
    const double process = pid.toDouble();
    // The bound keeps seconds * 1000 within 1e14, far inside qint64, so the rounding below cannot
    // overflow.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e11)
        return std::nullopt;
    // Checked before the cast, because converting an out-of-range double to qint32 is undefined;
    // 12.5 fails the trunc test.
    if (!std::isfinite(process) || std::trunc(process) != process ||
        process < double(std::numeric_limits<qint32>::min()) || process > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    RecoveryInfo info;
    info.name = name.toString();
    info.date = referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
    info.pid = qint32(process);
    return info;
}
