// The primary's end in this process, the peers in this process or in probes.
#include "support/ChildProcess.h"

#include "platform/instance/SingleInstance.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_EQ(m_primary.start(), SingleInstance::Role::primary);
    }

    QString socketPath() const { return m_primary.places()->socketPath; }

    QTemporaryDir m_root;
    QList<InstanceMessage> m_received;
    SingleInstance m_primary{[this](const InstanceMessage &message) { m_received.append(message); }, m_root.path()};
};

TEST_F(InstanceServerTest, AcknowledgesAtOnceAndHandsMessagesOverInOrderOnceTheLaunchHasEnded)
{
    std::unique_ptr<InstanceLink> link = InstanceLink::connect(socketPath());
    ASSERT_TRUE(link);
    const QList<InstanceMessage> sent = {{InstanceMessage::Kind::open, QStringLiteral("/tmp/one.png")},
                                         {InstanceMessage::Kind::openPicture, QStringLiteral("/tmp/-x")},
                                         {InstanceMessage::Kind::activate, {}}};
    // Each send blocks this, the main thread, until its answer comes: the answer never waits
    // for the main thread.
    for (const InstanceMessage &message : sent)
        EXPECT_TRUE(link->send(message));
    waitFor(50);
    EXPECT_TRUE(m_received.isEmpty()) << "nothing reaches the program before its launch has ended";

    m_primary.deliverMessages();
    EXPECT_EQ(m_received, sent);

    // Later ones go straight through, also on a second connection.
    std::unique_ptr<InstanceLink> second = InstanceLink::connect(socketPath());
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->send({InstanceMessage::Kind::open, QStringLiteral("/tmp/two.png")}));
    ASSERT_TRUE(waitUntil([&] { return m_received.size() == 4; }));
    EXPECT_EQ(m_received.last().path, QStringLiteral("/tmp/two.png"));
}

TEST_F(InstanceServerTest, DropsMalformedAndOversizedFramesUnanswered)
{
    m_primary.deliverMessages();
    auto framed = [](const QByteArray &body) {
        QByteArray header(InstanceMessage::headerBytes, Qt::Uninitialized);
        qToBigEndian(quint32(body.size()), header.data());
        return header + body;
    };
    QByteArray huge(InstanceMessage::headerBytes, Qt::Uninitialized);
    qToBigEndian(quint32(InstanceMessage::maxBodyBytes + 1), huge.data());
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"a relative path", framed("open\nrelative.png")},
        {"an unknown kind", framed("run\n/bin/sh")},
        {"a path over the limit", framed("open\n/" + QByteArray(InstanceMessage::maxPathBytes, 'p'))},
        {"a NUL in the path", framed(QByteArray("open\n/tmp/a\0.png", 16))},
        {"an oversized frame", huge + QByteArray(1024, 'x')},
    };
    for (const auto &c : cases) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000)) << c.what;
        socket.write(c.bytes);
        socket.flush();
        const bool closed = socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(5000);
        EXPECT_TRUE(closed) << c.what;
        EXPECT_TRUE(socket.readAll().isEmpty()) << c.what;
    }
    // The server still answers a good message afterwards.
    std::unique_ptr<InstanceLink> link = InstanceLink::connect(socketPath());
    ASSERT_TRUE(link && link->send({InstanceMessage::Kind::activate, {}}));
    ASSERT_TRUE(waitUntil([&] { return !m_received.isEmpty(); }));
    EXPECT_EQ(m_received, (QList<InstanceMessage>{{InstanceMessage::Kind::activate, {}}}));
}

TEST_F(InstanceServerTest, DropsAPeerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a peer of another user needs root";
    m_primary.deliverMessages();
    ChildProcess foreign(QStringLiteral(KOLVANE_INSTANCE_PROBE), {QStringLiteral("foreign"), QStringLiteral("open:/tmp/injected.png")},
                         {{QStringLiteral("XDG_RUNTIME_DIR"), m_root.path()}});
    ASSERT_EQ(foreign.waitForExit(), 0) << qPrintable(foreign.lines().join(QLatin1Char('\n')));
    if (foreign.countLines(QStringLiteral("cannot-change-user")))
        GTEST_SKIP() << "this machine does not let a child change its user";
    EXPECT_EQ(foreign.countLines(QStringLiteral("connected")), 1) << "the peer got past the file permissions";
    EXPECT_EQ(foreign.countLines(QStringLiteral("unanswered")), 1);
    waitFor(50);
    EXPECT_TRUE(m_received.isEmpty());
}

TEST(SingleInstance, TheLockDecidesThePrimaryAndTheOthersConnectToIt)
{
    QTemporaryDir root;
    SingleInstance first({}, root.path());
    SingleInstance second({}, root.path());
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    EXPECT_EQ(second.start(), SingleInstance::Role::secondary);
    EXPECT_TRUE(second.hasOther());
    EXPECT_FALSE(first.send({InstanceMessage::Kind::activate, {}})) << "a primary has nobody to send to";

    // A separate instance started on purpose takes part in nothing.
    SingleInstance separate({}, root.path());
    EXPECT_EQ(separate.runAlone(), SingleInstance::Role::alone);
    EXPECT_FALSE(separate.send({InstanceMessage::Kind::activate, {}}));
}

TEST(SingleInstance, ASocketAtThePathIsReplacedByTheLockHolder)
{
    QTemporaryDir root;
    const std::optional<InstancePlaces> places = InstancePlaces::prepare(root.path());
    ASSERT_TRUE(places);
    QLocalServer squatter;
    ASSERT_TRUE(squatter.listen(places->socketPath));
    QList<InstanceMessage> received;
    SingleInstance primary([&](const InstanceMessage &message) { received.append(message); }, root.path());
    ASSERT_EQ(primary.start(), SingleInstance::Role::primary);
    primary.deliverMessages();
    std::unique_ptr<InstanceLink> link = InstanceLink::connect(places->socketPath);
    ASSERT_TRUE(link && link->send({InstanceMessage::Kind::activate, {}}));
    EXPECT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_FALSE(squatter.hasPendingConnections());
}

TEST(SingleInstance, WithoutAUsableFolderItRunsAlone)
{
    QTemporaryDir root;
    ASSERT_TRUE(QFile::link(QStringLiteral("/tmp"), root.path() + QStringLiteral("/Kolvane")));
    SingleInstance instance({}, root.path());
    EXPECT_EQ(instance.start(), SingleInstance::Role::alone);
    EXPECT_FALSE(instance.places());
}

} // namespace
