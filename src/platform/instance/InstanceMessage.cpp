#include "platform/instance/InstanceMessage.h"

#include <QFile>
#include <QtEndian>

#include <array>

namespace {

constexpr std::array kinds{InstanceMessage::Kind::openPicture, InstanceMessage::Kind::open,
                           InstanceMessage::Kind::activate};

bool hasPath(InstanceMessage::Kind kind)
{
    return kind != InstanceMessage::Kind::activate;
}

bool isAcceptablePathBytes(QByteArrayView bytes)
{
    return !bytes.isEmpty() && bytes.size() <= InstanceMessage::maxPathBytes && bytes.front() == '/'
           && !bytes.contains('\0');
}

} // namespace

QString rawValue(InstanceMessage::Kind kind)
{
    switch (kind) {
    case InstanceMessage::Kind::openPicture: return QStringLiteral("openPicture");
    case InstanceMessage::Kind::open: return QStringLiteral("open");
    case InstanceMessage::Kind::activate: return QStringLiteral("activate");
    }
    return {};
}

QByteArray InstanceMessage::acknowledgement()
{
    return QByteArrayLiteral("ack\n");
}

bool InstanceMessage::isAcceptablePath(const QString &path)
{
    return isAcceptablePathBytes(QFile::encodeName(path));
}

QByteArray InstanceMessage::frame() const
{
    QByteArray body = rawValue(kind).toLatin1() + '\n';
    if (hasPath(kind))
        body += QFile::encodeName(path);
    QByteArray out(headerBytes, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

std::optional<InstanceMessage> InstanceMessage::fromBody(QByteArrayView body)
{
    if (body.size() > maxBodyBytes)
        return std::nullopt;
    const qsizetype newline = body.indexOf('\n');
    if (newline < 0)
        return std::nullopt;
    const QByteArrayView name = body.first(newline);
    const QByteArrayView rest = body.sliced(newline + 1);
    for (Kind kind : kinds) {
        if (name != rawValue(kind).toLatin1())
            continue;
        if (!hasPath(kind))
            return rest.isEmpty() ? std::optional(InstanceMessage{kind, {}}) : std::nullopt;
        if (!isAcceptablePathBytes(rest))
            return std::nullopt;
        return InstanceMessage{kind, QFile::decodeName(rest.toByteArray())};
    }
    return std::nullopt;
}
