#include "platform/instance/InstanceMessage.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

QByteArray bodyOf(const QByteArray &frame)
{
    return frame.mid(InstanceMessage::headerBytes);
}

TEST(InstanceMessage, FramesCarryTheirBodyLengthAndComeBackWhole)
{
    for (const InstanceMessage &message :
         {InstanceMessage{InstanceMessage::Kind::openPicture, QStringLiteral("/home/ann/a b.png")},
          InstanceMessage{InstanceMessage::Kind::open, QStringLiteral("/tmp/-x")},
          InstanceMessage{InstanceMessage::Kind::open, QStringLiteral("/tmp/Zoë \n new line.jpg")},
          InstanceMessage{InstanceMessage::Kind::activate, {}}}) {
        const QByteArray frame = message.frame();
        EXPECT_EQ(qFromBigEndian<quint32>(frame.constData()), quint32(frame.size() - InstanceMessage::headerBytes));
        EXPECT_EQ(InstanceMessage::fromBody(bodyOf(frame)), std::optional(message)) << qPrintable(message.path);
    }
}

TEST(InstanceMessage, RefusesBodiesThatAreNotOurs)
{
    const QByteArray longPath = '/' + QByteArray(InstanceMessage::maxPathBytes, 'a');
    const struct {
        const char *what;
        QByteArray body;
    } cases[] = {
        {"no kind line", "open"},
        {"an unknown kind", "delete\n/tmp/a"},
        {"a kind in another case", "Open\n/tmp/a"},
        {"a relative path", "open\ntmp/a"},
        {"an option for a path", "open\n-x"},
        {"no path", "openPicture\n"},
        {"a NUL in the path", QByteArray("open\n/tmp/a\0b", 13)},
        {"a path over the limit", "open\n" + longPath},
        {"activate with a path", "activate\n/tmp/a"},
        {"an empty body", ""},
        {"a body over the limit", "open\n/" + QByteArray(InstanceMessage::maxBodyBytes, 'a')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InstanceMessage::fromBody(c.body), std::nullopt) << c.what;
    EXPECT_TRUE(InstanceMessage::fromBody("open\n" + longPath.left(InstanceMessage::maxPathBytes)).has_value());
}

} // namespace
