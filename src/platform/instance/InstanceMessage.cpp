/*
 * Turns messages into length-prefixed frames and reads their bodies back. The reader takes
 * newline-ended lines off the front of the body, then applies the checks of the named kind to what
 * remains, and gives up at the first part out of form. Confirmations use the same framing with a
 * shorter body, while acknowledgements are bare text without a length.
 */
#include "platform/instance/InstanceMessage.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <charconv>
#include <ctime>

namespace {

// The kinds fromBody looks for: a new enumerator must be added here as well as in rawValue, or its
// messages are refused.
constexpr std::array kinds{InstanceMessage::Kind::openPicture, InstanceMessage::Kind::open,
                           InstanceMessage::Kind::activate, InstanceMessage::Kind::service};

constexpr QByteArrayView confirmationName = "confirm";
constexpr qsizetype idBytes = 36;

bool hasPath(InstanceMessage::Kind kind)
{
    return kind == InstanceMessage::Kind::openPicture || kind == InstanceMessage::Kind::open;
}

// The limit counts encoded bytes, not characters, so a QString has to go through QFile::encodeName
// before it is checked.
bool isAcceptablePathBytes(QByteArrayView bytes)
{
    return !bytes.isEmpty() && bytes.size() <= InstanceMessage::maxPathBytes && bytes.front() == '/'
           && !bytes.contains('\0');
}

QByteArray idText(const QUuid &id)
{
    return id.toByteArray(QUuid::WithoutBraces);
}

// Only the plain 36-character form: QUuid would take braces and other spellings too.
std::optional<QUuid> idFrom(QByteArrayView text)
{
    if (text.size() != idBytes)
        return std::nullopt;
    const QUuid id = QUuid::fromString(QLatin1StringView(text.data(), text.size()));
    // Writing the identifier out again and comparing catches any spelling that fromString reads
    // more loosely. Only the input is lowered, as idText gives lower case; upper-case digits are
    // therefore accepted.
    if (id.isNull() || idText(id) != text.toByteArray().toLower())
        return std::nullopt;
    return id;
}

std::optional<qint64> deadlineFrom(QByteArrayView text)
{
    qint64 value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is no digit, so "12x" fails on stop != end, and
    // a number too large for qint64 fails on error.
    if (text.isEmpty() || error != std::errc() || stop != end || value < 0)
        return std::nullopt;
    return value;
}

// Splits off the text before the next newline; none without one.
std::optional<QByteArrayView> takeLine(QByteArrayView &rest)
{
    // The newline is consumed but belongs to neither part; without one, the rest stays as it was.
    const qsizetype newline = rest.indexOf('\n');
    if (newline < 0)
        return std::nullopt;
    const QByteArrayView line = rest.first(newline);
    rest = rest.sliced(newline + 1);
    return line;
}

std::optional<InstanceMessage> serviceFrom(QByteArrayView rest)
{
    const std::optional<QByteArrayView> verb = takeLine(rest);
    const std::optional<QByteArrayView> pointer = verb ? takeLine(rest) : std::nullopt;
    if (!pointer)
        return std::nullopt;
    InstanceMessage message{InstanceMessage::Kind::service, {}, QString::fromLatin1(*verb),
                            QString::fromLatin1(*pointer), {}};
    if (!InstanceMessage::isServiceVerb(message.verb) || !InstanceMessage::isAcceptablePointer(message.pointer))
        return std::nullopt;
    // Each path must have its own NUL, so an unended tail refuses the whole message, as does a
    // 501st path. Nothing after the pointer line means a service without files.
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\0');
        if (end < 0 || message.paths.size() == InstanceMessage::maxServicePaths)
            return std::nullopt;
        const QByteArrayView path = rest.first(end);
        if (!isAcceptablePathBytes(path))
            return std::nullopt;
        message.paths.append(QFile::decodeName(path.toByteArray()));
        rest = rest.sliced(end + 1);
    }
    return message;
}

QByteArray framed(const QByteArray &body)
{
    QByteArray out(InstanceMessage::headerBytes, Qt::Uninitialized);
    // The length counts the body alone, without these four bytes: a body of 300 bytes starts with
    // 00 00 01 2C.
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

} // namespace

QString rawValue(InstanceMessage::Kind kind)
{
    switch (kind) {
    case InstanceMessage::Kind::openPicture: return QStringLiteral("openPicture");
    case InstanceMessage::Kind::open: return QStringLiteral("open");
    case InstanceMessage::Kind::activate: return QStringLiteral("activate");
    case InstanceMessage::Kind::service: return QStringLiteral("service");
    }
    return {};
}

qint64 InstanceMessage::clockMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QByteArray InstanceMessage::acknowledgement(const QUuid &id)
{
    // The length is fixed, 4 + 36 + 1 = 41 bytes, so the sender knows how much to read without a
    // header.
    return "ack " + idText(id) + '\n';
}

QByteArray InstanceMessage::confirmationFrame(const QUuid &id)
{
    // No newline follows the identifier: confirmationOf hands everything after the first line to
    // idFrom, which takes exactly 36 characters. The name must differ from every kind's name, or a
    // message could be taken for a confirmation.
    return framed(confirmationName.toByteArray() + '\n' + idText(id));
}

std::optional<QUuid> InstanceMessage::confirmationOf(QByteArrayView body)
{
    QByteArrayView rest = body;
    const std::optional<QByteArrayView> name = takeLine(rest);
    if (!name || *name != confirmationName)
        return std::nullopt;
    return idFrom(rest);
}

bool InstanceMessage::isServiceVerb(const QString &verb)
{
    for (const char *known : {"open", "new-blank", "preview", "new-from-image"})
        if (verb == QLatin1String(known))
            return true;
    return false;
}

bool InstanceMessage::isAcceptablePointer(const QString &pointer)
{
    if (pointer == QLatin1String("-"))
        return true;
    const QStringList parts = pointer.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        part.toInt(&ok);
        // toInt alone would let surrounding blanks and a plus sign through. "12,-5" passes; "+3,4"
        // and "1, 2" do not.
        if (!ok || part.isEmpty() || part.startsWith(QLatin1Char('+')) || part.trimmed() != part)
            return false;
    }
    return true;
}

bool InstanceMessage::isAcceptablePath(const QString &path)
{
    return isAcceptablePathBytes(QFile::encodeName(path));
}

QByteArray InstanceMessage::frame(const Envelope &envelope) const
{
    // The order must match the reading in fromBody. The path comes last because it may itself
    // contain a newline, so the receiver takes all that remains as the path.
    QByteArray body = rawValue(kind).toLatin1() + '\n' + idText(envelope.id) + '\n'
                      + QByteArray::number(envelope.deadline) + '\n';
    if (hasPath(kind))
        body += QFile::encodeName(path);
    if (kind == Kind::service) {
        body += verb.toLatin1() + '\n' + pointer.toLatin1() + '\n';
        // NUL ends each path since it is the one byte a path cannot hold; a newline could be part
        // of a name.
        for (const QString &each : paths)
            body += QFile::encodeName(each) + '\0';
    }
    return framed(body);
}

std::optional<InstanceMessage::Received> InstanceMessage::fromBody(QByteArrayView body)
{
    // The kind is not known yet, so the larger limit applies first; the smaller one follows once
    // the name has ruled out a service.
    if (body.size() > maxServiceBodyBytes)
        return std::nullopt;
    QByteArrayView rest = body;
    const std::optional<QByteArrayView> name = takeLine(rest);
    const std::optional<QByteArrayView> idLine = name ? takeLine(rest) : std::nullopt;
    const std::optional<QByteArrayView> deadlineLine = idLine ? takeLine(rest) : std::nullopt;
    if (!deadlineLine)
        return std::nullopt;
    const std::optional<QUuid> id = idFrom(*idLine);
    const std::optional<qint64> deadline = deadlineFrom(*deadlineLine);
    if (!id || !deadline)
        return std::nullopt;
    for (Kind kind : kinds) {
        if (*name != rawValue(kind).toLatin1())
            continue;
        const Envelope envelope{*id, *deadline};
        if (kind == Kind::service) {
            const std::optional<InstanceMessage> service = serviceFrom(rest);
            return service ? std::optional(Received{*service, envelope}) : std::nullopt;
        }
        if (body.size() > maxBodyBytes)
            return std::nullopt;
        // An activate message carries nothing more, so leftover bytes refuse it.
        if (!hasPath(kind))
            return rest.isEmpty() ? std::optional(Received{{kind, {}}, envelope}) : std::nullopt;
        if (!isAcceptablePathBytes(rest))
            return std::nullopt;
        return Received{{kind, QFile::decodeName(rest.toByteArray())}, envelope};
    }
    return std::nullopt;
}
