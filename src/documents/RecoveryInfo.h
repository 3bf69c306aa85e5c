#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The record beside a recovery copy: whose copy it is. JSON with exactly the keys "name",
// "date" (seconds since 2001-01-01 00:00:00 UTC) and "pid".
struct RecoveryInfo {
    QString name;
    QDateTime date;
    qint32 pid = 0;

    bool operator==(const RecoveryInfo &) const = default;

    QByteArray toJSON() const;
    // None for a record that does not decode: not JSON, a key missing, a wrong type, a date
    // that is not a finite number or a pid that is not a 32-bit integer. Other keys are ignored.
    static std::optional<RecoveryInfo> fromJSON(const QByteArray &json);

    // 2001-01-01 00:00:00 UTC, from which record dates count.
    static QDateTime referenceDate();
};
