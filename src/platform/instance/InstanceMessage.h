#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// What one copy of the program asks the primary copy: open a picture it was handed at launch
// (`openPicture`, while multiple instances are off), route an open request from outside
// (`open`), or come to the front (`activate`).
struct InstanceMessage {
    enum class Kind { openPicture, open, activate };

    Kind kind = Kind::activate;
    QString path;

    bool operator==(const InstanceMessage &) const = default;

    // A frame on the wire: four bytes of body length (big-endian), then the body: the kind's
    // name, a newline and, for the two opens, the path's bytes.
    QByteArray frame() const;

    // The body of a received frame, checked: a known kind; for the opens an absolute path of at
    // most maxPathBytes bytes without NUL; for activate no path. None for anything else.
    static std::optional<InstanceMessage> fromBody(QByteArrayView body);

    // Whether `path` may travel in a message (the checks of fromBody).
    static bool isAcceptablePath(const QString &path);

    static constexpr qsizetype maxBodyBytes = 64 * 1024;
    static constexpr qsizetype maxPathBytes = 4096;
    static constexpr qsizetype headerBytes = 4;

    // The receiver's answer to each frame it accepted, sent as soon as the frame is read.
    static QByteArray acknowledgement();
};

QString rawValue(InstanceMessage::Kind kind);
