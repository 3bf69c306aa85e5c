#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// What one copy of the program asks the primary copy: open a picture it was handed at launch
// (`openPicture`, while multiple instances are off), route an open request from outside
// (`open`), come to the front (`activate`), or run a service (`service`: `kolvane --service`).
struct InstanceMessage {
    enum class Kind { openPicture, open, activate, service };

    Kind kind = Kind::activate;
    QString path;
    // A service's verb ("open", "new-blank", "preview", "new-from-image"), the pointer's
    // position when it was asked for ("x,y" in screen coordinates, "-" when unknown) and its
    // files (absolute paths).
    QString verb;
    QString pointer;
    QStringList paths;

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
    // and, for the two opens, the path's bytes; for a service its verb and pointer, each ended
    // by a newline, then its paths, each ended by a NUL.
    QByteArray frame(const Envelope &envelope) const;

    // The body of a received frame, checked: a known kind, an identifier and a deadline; for the
    // opens an absolute path of at most maxPathBytes bytes without NUL; for activate no path;
    // for a service a known verb, a pointer, and at most maxServicePaths such paths. None for
    // anything else, and for a body over maxBodyBytes (maxServiceBodyBytes for a service).
    static std::optional<Received> fromBody(QByteArrayView body);

    // Whether `path` may travel in a message (the checks of fromBody).
    static bool isAcceptablePath(const QString &path);

    static constexpr qsizetype maxBodyBytes = 64 * 1024;
    static constexpr qsizetype maxServiceBodyBytes = 2100 * 1000;
    static constexpr qsizetype maxServicePaths = 500;
    static bool isServiceVerb(const QString &verb);
    // "-", or two decimal integers "x,y".
    static bool isAcceptablePointer(const QString &pointer);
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
