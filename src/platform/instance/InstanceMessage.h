#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <optional>

// What one copy of the program asks the primary copy: open a picture it was handed at launch
// (`openPicture`, while multiple instances are off), route an open request from outside
// (`open`), or come to the front (`activate`).
struct InstanceMessage {
    enum class Kind { openPicture, open, activate };

    Kind kind = Kind::activate;
    QString path;

    bool operator==(const InstanceMessage &) const = default;

    // What travels with each message: an identifier that the answers name, and the moment the
    // sender stops waiting for the acknowledgement (milliseconds of the system's monotonic
    // clock, which every process of the machine shares). A receiver that reads the message only
    // after that moment drops it: its sender has gone on without it.
    struct Envelope {
        QUuid id;
        qint64 deadline = 0;

        bool operator==(const Envelope &) const = default;
    };
    struct Received;

    // A frame on the wire: four bytes of body length (big-endian), then the body: the kind's
    // name, the identifier (36 characters), the deadline in decimal, each ended by a newline,
    // and, for the two opens, the path's bytes.
    QByteArray frame(const Envelope &envelope) const;

    // The body of a received frame, checked: a known kind, an identifier and a deadline; for the
    // opens an absolute path of at most maxPathBytes bytes without NUL; for activate no path.
    // None for anything else.
    static std::optional<Received> fromBody(QByteArrayView body);

    // Whether `path` may travel in a message (the checks of fromBody).
    static bool isAcceptablePath(const QString &path);

    static constexpr qsizetype maxBodyBytes = 64 * 1024;
    static constexpr qsizetype maxPathBytes = 4096;
    static constexpr qsizetype headerBytes = 4;

    // The exchange for each message: the receiver acknowledges it (unless its deadline has
    // passed); the sender, if the acknowledgement came in time, confirms it in a frame of its
    // own; only a confirmed message is acted on. A sender that gave up never confirms, so the
    // message is acted on by exactly one of the two copies.
    static QByteArray acknowledgement(const QUuid &id);
    static QByteArray confirmationFrame(const QUuid &id);
    // The identifier a confirmation's body names; none when the body is not a confirmation.
    static std::optional<QUuid> confirmationOf(QByteArrayView body);

    // Now on the monotonic clock the deadlines use, in milliseconds.
    static qint64 clockMs();
};

// A message as the receiver reads it, with what travelled with it.
struct InstanceMessage::Received {
    InstanceMessage message;
    Envelope envelope;

    bool operator==(const Received &) const = default;
};

QString rawValue(InstanceMessage::Kind kind);
