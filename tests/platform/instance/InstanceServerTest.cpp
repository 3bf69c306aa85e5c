// The primary's end in this process, the peers in this process or in probes.
#include "support/ChildProcess.h"

#include "platform/instance/SingleInstance.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>

namespace {

// Runs a real primary inside the test process, in a folder of its own, and collects in m_received
// what it hands on. SetUp only starts it: messages are acknowledged from then on but held back
// until a test calls deliverMessages(), so a test that expects to see any has to call that first.
class InstanceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_EQ(m_primary.start(), SingleInstance::Role::primary);
    }

    // Needs no check of places(): when start() does not give the primary role, the fatal assertion
    // in SetUp keeps the test body from running.
    QString socketPath() const { return m_primary.places()->socketPath; }

    // The order of the members matters. The folder must exist before m_primary takes its path, and
    // as destruction runs backwards, the primary goes while its folder and the list its callback
    // appends to are still there.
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
    // Gives a message handed on too early the time to show up.
    waitFor(50);
    EXPECT_TRUE(m_received.isEmpty()) << "nothing reaches the program before its launch has ended";

    // The held messages are in the list as soon as this call returns, so no wait is needed before
    // comparing.
    m_primary.deliverMessages();
    EXPECT_EQ(m_received, sent);

    // Later ones go straight through, also on a second connection.
    std::unique_ptr<InstanceLink> second = InstanceLink::connect(socketPath());
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->send({InstanceMessage::Kind::open, QStringLiteral("/tmp/two.png")}));
    // From here on messages arrive on their own time, so this one has to be waited for: three from
    // before and one new make four.
    ASSERT_TRUE(waitUntil([&] { return m_received.size() == 4; }));
    EXPECT_EQ(m_received.last().path, QStringLiteral("/tmp/two.png"));
}

QByteArray framed(const QByteArray &body)
{
    // The header states the true length, so a frame built here is refused for its content and not
    // for its size. A body of 15 bytes, such as the one without an envelope below, gets 00 00 00
    // 0f.
    QByteArray header(InstanceMessage::headerBytes, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), header.data());
    return header + body;
}

// A body as a live sender writes it, around whatever path is given.
QByteArray liveBody(const QByteArray &kind, const QByteArray &path)
{
    // A fresh identifier and a deadline ten seconds ahead, so that a refusal comes from the kind
    // or the path and not from a bad or expired envelope.
    return kind + '\n' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '\n'
           + QByteArray::number(InstanceMessage::clockMs() + 10000) + '\n' + path;
}

TEST_F(InstanceServerTest, DropsMalformedAndOversizedFramesUnanswered)
{
    m_primary.deliverMessages();
    // Both headers announce one byte more than allowed, but only a few bytes follow. The server
    // has to close on the announced length; if it waited for the whole body, the wait for the
    // disconnect below would run out.
    QByteArray huge(InstanceMessage::headerBytes, Qt::Uninitialized);
    qToBigEndian(quint32(InstanceMessage::maxBodyBytes + 1), huge.data());
    QByteArray hugeService(InstanceMessage::headerBytes, Qt::Uninitialized);
    qToBigEndian(quint32(InstanceMessage::maxServiceBodyBytes + 1), hugeService.data());
    // The path holding a NUL is given with its length, 6 + 1 + 4 = 11, because a plain literal
    // would end at the NUL.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"a relative path", framed(liveBody("open", "relative.png"))},
        {"an unknown kind", framed(liveBody("run", "/bin/sh"))},
        {"a path over the limit", framed(liveBody("open", "/" + QByteArray(InstanceMessage::maxPathBytes, 'p')))},
        {"a NUL in the path", framed(liveBody("open", QByteArray("/tmp/a\0.png", 11)))},
        {"no envelope", framed("open\n/tmp/a.png")},
        {"an oversized frame", huge + QByteArray(1024, 'x')},
        {"a service over its own limit", hugeService + QByteArray("service\n")},
    };
    for (const auto &c : cases) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000)) << c.what;
        socket.write(c.bytes);
        socket.flush();
        // The server may have closed the connection already, and waitForDisconnected() returns
        // false on a socket that is no longer connected, so the state is asked first.
        const bool closed = socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(5000);
        EXPECT_TRUE(closed) << c.what;
        EXPECT_TRUE(socket.readAll().isEmpty()) << c.what;
    }
    // The server still answers a good message afterwards.
    std::unique_ptr<InstanceLink> link = InstanceLink::connect(socketPath());
    ASSERT_TRUE(link && link->send({InstanceMessage::Kind::activate, {}}));
    ASSERT_TRUE(waitUntil([&] { return !m_received.isEmpty(); }));
    // Exactly one message in the list: none of the refused frames was handed on before it.
    EXPECT_EQ(m_received, (QList<InstanceMessage>{{InstanceMessage::Kind::activate, {}}}));
}

// A primary that was stopped (or swamped) reads a message late: when its sender has stopped
// waiting and opens the file itself, the primary must not open it too.
TEST_F(InstanceServerTest, DropsAMessageWhoseSenderStoppedWaiting)
{
    // Delivery is open from the start, so a message accepted by mistake would land in m_received
    // and not stay hidden in the queue.
    m_primary.deliverMessages();
    const InstanceMessage late{InstanceMessage::Kind::open, QStringLiteral("/tmp/late.png")};
    const struct {
        const char *what;
        qint64 deadlineFromNow;
        bool answered;    // the acknowledgement comes
        QByteArray after; // what the sender does next, then it closes
    } cases[] = {
        {"its deadline passed before the message was read", -1, false, {}},
        {"it closed before confirming", 10000, true, {}},
        {"it confirmed another message", 10000, true, InstanceMessage::confirmationFrame(QUuid::createUuid())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The deadline is a point on the clock of clockMs(), not a duration: −1 puts it a
        // millisecond in the past as the frame is built, 10000 leaves the server ten seconds.
        const InstanceMessage::Envelope envelope{QUuid::createUuid(), InstanceMessage::clockMs() + c.deadlineFromNow};
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(late.frame(envelope));
        socket.flush();
        const QByteArray acknowledgement = InstanceMessage::acknowledgement(envelope.id);
        if (c.answered) {
            // The answer may come in pieces, so they are gathered up to the expected length, or
            // until nothing new comes for five seconds.
            QByteArray answer;
            while (answer.size() < acknowledgement.size() && socket.waitForReadyRead(5000))
                answer += socket.readAll();
            EXPECT_EQ(answer, acknowledgement);
            // A message passes in three steps: the frame, its acknowledgement, and a confirmation
            // with the same identifier. The second case sends nothing here and the third confirms
            // a foreign identifier, so in both the last step is missing and the acknowledged
            // message must still be dropped.
            socket.write(c.after);
            socket.flush();
            // Bytes not yet written go out before the socket closes, so the wrong confirmation is
            // sent and not lost.
            socket.disconnectFromServer();
        } else {
            EXPECT_TRUE(socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(5000));
            EXPECT_TRUE(socket.readAll().isEmpty());
        }
    }
    // A message sent afterwards arrives alone: nothing of the others was handed on before it.
    std::unique_ptr<InstanceLink> link = InstanceLink::connect(socketPath());
    ASSERT_TRUE(link && link->send({InstanceMessage::Kind::open, QStringLiteral("/tmp/live.png")}));
    ASSERT_TRUE(waitUntil([&] { return !m_received.isEmpty(); }));
    // Leaves time for a stray late.png to turn up behind the live message before the list is
    // compared.
    waitFor(50);
    EXPECT_EQ(m_received, (QList<InstanceMessage>{{InstanceMessage::Kind::open, QStringLiteral("/tmp/live.png")}}));
}

TEST_F(InstanceServerTest, DropsAPeerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a peer of another user needs root";
    m_primary.deliverMessages();
    ChildProcess foreign(QStringLiteral(KOLVANE_INSTANCE_PROBE), {QStringLiteral("foreign"), QStringLiteral("open:/tmp/injected.png")},
                         {{QStringLiteral("XDG_RUNTIME_DIR"), m_root.path()}});
    // The probe also exits with 0 when it could not change its user and reports that in a line,
    // hence the second skip after this check.
    ASSERT_EQ(foreign.waitForExit(), 0) << qPrintable(foreign.lines().join(QLatin1Char('\n')));
    if (foreign.countLines(QStringLiteral("cannot-change-user")))
        GTEST_SKIP() << "this machine does not let a child change its user";
    // Without this check the test could pass merely because the peer never reached the socket,
    // which would say nothing about how the server treats it.
    EXPECT_EQ(foreign.countLines(QStringLiteral("connected")), 1) << "the peer got past the file permissions";
    EXPECT_EQ(foreign.countLines(QStringLiteral("unanswered")), 1);
    waitFor(50);
    EXPECT_TRUE(m_received.isEmpty());
}

TEST(SingleInstance, TheLockDecidesThePrimaryAndTheOthersConnectToIt)
{
    QTemporaryDir root;
    // Both objects live in one process, so the lock has to keep them apart even there. The
    // callbacks are empty because nothing is delivered in this test.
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

TEST(SingleInstance, StoppingLeavesNeitherTheLockFileNorTheSocket)
{
    QTemporaryDir root;
    SingleInstance first({}, root.path());
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    // A copy, so that the paths can still be checked after stop(), whatever places() returns by
    // then.
    const InstancePlaces places = *first.places();
    ASSERT_TRUE(QFileInfo::exists(places.lockPath));
    ASSERT_TRUE(QFileInfo::exists(places.socketPath));
    first.stop();
    EXPECT_FALSE(QFileInfo::exists(places.lockPath));
    EXPECT_FALSE(QFileInfo::exists(places.socketPath));
    EXPECT_EQ(first.role(), SingleInstance::Role::alone);

    SingleInstance next({}, root.path());
    EXPECT_EQ(next.start(), SingleInstance::Role::primary);
}

TEST(SingleInstance, ASocketAtThePathIsReplacedByTheLockHolder)
{
    QTemporaryDir root;
    const std::optional<InstancePlaces> places = InstancePlaces::prepare(root.path());
    ASSERT_TRUE(places);
    // Occupies the socket path without holding the lock. The lock alone decides, so start() must
    // still give the primary role and put its own socket there.
    QLocalServer squatter;
    ASSERT_TRUE(squatter.listen(places->socketPath));
    QList<InstanceMessage> received;
    SingleInstance primary([&](const InstanceMessage &message) { received.append(message); }, root.path());
    ASSERT_EQ(primary.start(), SingleInstance::Role::primary);
    primary.deliverMessages();
    std::unique_ptr<InstanceLink> link = InstanceLink::connect(places->socketPath);
    ASSERT_TRUE(link && link->send({InstanceMessage::Kind::activate, {}}));
    EXPECT_TRUE(waitUntil([&] { return received.size() == 1; }));
    // The link above was made by path, so an empty queue here confirms that it led to the new
    // primary and not to the old listener.
    EXPECT_FALSE(squatter.hasPendingConnections());
}

TEST(SingleInstance, WithoutAUsableFolderItRunsAlone)
{
    QTemporaryDir root;
    // The link leads to a directory that exists, but a link in the folder's place is refused all
    // the same. That leaves start() without places, and it falls back to running alone.
    ASSERT_TRUE(QFile::link(QStringLiteral("/tmp"), root.path() + QStringLiteral("/Kolvane")));
    SingleInstance instance({}, root.path());
    EXPECT_EQ(instance.start(), SingleInstance::Role::alone);
    EXPECT_FALSE(instance.places());
}

} // namespace
