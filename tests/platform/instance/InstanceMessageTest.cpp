/*
 * Sends InstanceMessage through its wire form and back, and feeds its parsers bodies they must
 * refuse. A frame is a length header of headerBytes followed by a body; bodyOf cuts the header
 * off, since fromBody and confirmationOf take the body alone. The first test also checks that
 * messages and confirmations are not mistaken for each other. The second ends with bodies exactly
 * at the limits that must be accepted, so a parser that refused everything would fail.
 */
#include "platform/instance/InstanceMessage.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

QByteArray bodyOf(const QByteArray &frame)
{
    return frame.mid(InstanceMessage::headerBytes);
}

// As many NUL-ended absolute paths of the longest length allowed.
QByteArray manyPaths(qsizetype count)
{
    // The slash and maxPathBytes − 1 letters make exactly maxPathBytes; the closing NUL does not
    // count towards the limit.
    const QByteArray one = '/' + QByteArray(InstanceMessage::maxPathBytes - 1, 'p') + '\0';
    return one.repeated(count);
}

// A well-formed identifier without braces. The cases below spoil it by adding braces or dropping
// its last character, and both must be refused.
const QByteArray someId = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(InstanceMessage, FramesCarryTheirBodyLengthAndComeBackWholeWithTheirEnvelope)
{
    const InstanceMessage::Envelope envelope{QUuid::createUuid(), InstanceMessage::clockMs() + 3000};
    // The paths hold what a line-based format could trip over: spaces, newlines, a leading dash, a
    // letter outside ASCII. The service messages cover both a list of paths and an empty one.
    for (const InstanceMessage &message :
         {InstanceMessage{InstanceMessage::Kind::openPicture, QStringLiteral("/home/ann/a b.png")},
          InstanceMessage{InstanceMessage::Kind::open, QStringLiteral("/tmp/-x")},
          InstanceMessage{InstanceMessage::Kind::open, QStringLiteral("/tmp/Zoë \n new line.jpg")},
          InstanceMessage{InstanceMessage::Kind::activate, {}},
          InstanceMessage{InstanceMessage::Kind::service, {}, QStringLiteral("open"), QStringLiteral("-"),
                          {QStringLiteral("/tmp/-x.png"), QStringLiteral("/tmp/a\nb.png"), QStringLiteral("/f")}},
          InstanceMessage{InstanceMessage::Kind::service, {}, QStringLiteral("preview"), QStringLiteral("-12,900"), {}}}) {
        const QByteArray frame = message.frame(envelope);
        // The length is big-endian and leaves out the header itself, so a reader knows after
        // headerBytes bytes how much is still to come.
        EXPECT_EQ(qFromBigEndian<quint32>(frame.constData()), quint32(frame.size() - InstanceMessage::headerBytes));
        EXPECT_EQ(InstanceMessage::fromBody(bodyOf(frame)), std::optional(InstanceMessage::Received{message, envelope}))
            << qPrintable(message.path);
        EXPECT_FALSE(InstanceMessage::confirmationOf(bodyOf(frame))) << "a message is no confirmation";
    }
    // A confirmation is framed with the same length header as a message, but it is made from the
    // identifier alone and gives back only that.
    const QByteArray confirmation = InstanceMessage::confirmationFrame(envelope.id);
    EXPECT_EQ(qFromBigEndian<quint32>(confirmation.constData()), quint32(confirmation.size() - InstanceMessage::headerBytes));
    EXPECT_EQ(InstanceMessage::confirmationOf(bodyOf(confirmation)), std::optional(envelope.id));
    EXPECT_FALSE(InstanceMessage::fromBody(bodyOf(confirmation))) << "a confirmation is no message";
}

TEST(InstanceMessage, RefusesBodiesThatAreNotOurs)
{
    // The accepted bodies at the end carry this same envelope, so it is not the reason why a case
    // is refused.
    const QByteArray envelope = someId + "\n5000\n";
    // One byte too long: the slash plus maxPathBytes letters. Cut to maxPathBytes further down, it
    // becomes the longest path accepted.
    const QByteArray longPath = '/' + QByteArray(InstanceMessage::maxPathBytes, 'a');
    const struct {
        const char *what;
        QByteArray body;
    } cases[] = {
        {"no kind line", "open"},
        {"an unknown kind", "delete\n" + envelope + "/tmp/a"},
        {"a kind in another case", "Open\n" + envelope + "/tmp/a"},
        {"no identifier or deadline", "open\n/tmp/a"},
        {"an identifier in braces", "open\n{" + someId + "}\n5000\n/tmp/a"},
        {"an identifier cut short", "open\n" + someId.chopped(1) + "\n5000\n/tmp/a"},
        {"a deadline that is no number", "open\n" + someId + "\nsoon\n/tmp/a"},
        {"a negative deadline", "open\n" + someId + "\n-5\n/tmp/a"},
        {"an empty deadline", "open\n" + someId + "\n\n/tmp/a"},
        {"a relative path", "open\n" + envelope + "tmp/a"},
        {"an option for a path", "open\n" + envelope + "-x"},
        {"no path", "openPicture\n" + envelope},
        {"a NUL in the path", "open\n" + envelope + QByteArray("/tmp/a\0b", 8)},
        {"a path over the limit", "open\n" + envelope + longPath},
        {"activate with a path", "activate\n" + envelope + "/tmp/a"},
        {"an empty body", ""},
        {"a body over the limit", "open\n" + envelope + "/" + QByteArray(InstanceMessage::maxBodyBytes, 'a')},
        {"a service without its verb's line", "service\n" + envelope + "open"},
        {"an unknown verb", "service\n" + envelope + "run\n-\n/tmp/a\0"},
        {"a pointer that is no point", "service\n" + envelope + "preview\n1,2,3\n"},
        {"a pointer with a sign", "service\n" + envelope + "preview\n+1,2\n"},
        {"a service's relative path", "service\n" + envelope + "open\n-\n" + QByteArray("a.png\0", 6)},
        {"a service's path not ended", "service\n" + envelope + "open\n-\n/tmp/a.png"},
        {"a service's path over the limit", "service\n" + envelope + "open\n-\n" + longPath + '\0'},
        {"too many paths", "service\n" + envelope + "open\n-\n" + manyPaths(InstanceMessage::maxServicePaths + 1)},
        {"a service over its limit", "service\n" + envelope + "open\n-\n" + QByteArray(InstanceMessage::maxServiceBodyBytes, '/')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InstanceMessage::fromBody(c.body), std::nullopt) << c.what;
    // The same shapes exactly at the limit pass, which shows that the one extra byte or path is
    // what gets their counterparts in the table refused.
    EXPECT_TRUE(InstanceMessage::fromBody("open\n" + envelope + longPath.left(InstanceMessage::maxPathBytes)).has_value());
    EXPECT_TRUE(InstanceMessage::fromBody("service\n" + envelope + "open\n-\n" + manyPaths(InstanceMessage::maxServicePaths)).has_value())
        << "a service carries as many paths as the limit";

    // No identifier, one in braces, a capital letter in the first word, and a space where the
    // newline belongs: the form has to match exactly.
    for (const QByteArray &body : {QByteArray("confirm\n"), "confirm\n{" + someId + "}", "Confirm\n" + someId, "confirm " + someId})
        EXPECT_FALSE(InstanceMessage::confirmationOf(body)) << body.constData();
}

} // namespace
