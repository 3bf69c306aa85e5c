// Copies of the program as real processes (probes built on the arrangement) meeting in one
// runtime folder.
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>

#include <memory>
#include <vector>

namespace {

// Starts probe processes that all get the same fresh folder as XDG_RUNTIME_DIR, so they meet one
// another there and not a copy that happens to run in the user's own session. The tests follow
// each process through the lines it prints and its exit code.
class InstanceProcesses : public ::testing::Test {
protected:
    std::unique_ptr<ChildProcess> probe(QStringList arguments)
    {
        return std::make_unique<ChildProcess>(QStringLiteral(KOLVANE_INSTANCE_PROBE), arguments,
                                              QList<std::pair<QString, QString>>{{QStringLiteral("XDG_RUNTIME_DIR"), m_root.path()}});
    }
    // Starts a probe in its run mode. The arguments are messages to pass on, such as
    // open:/tmp/a.png or activate, or options such as --ack-ms.
    std::unique_ptr<ChildProcess> copy(QStringList messages)
    {
        return probe(QStringList{QStringLiteral("run")} + messages);
    }

    // Belongs to the fixture, so the folder outlives the ChildProcess objects, which are locals of
    // the test bodies.
    QTemporaryDir m_root;
};

TEST_F(InstanceProcesses, ASecondCopyHandsItsFilesToTheFirstAndEnds)
{
    auto first = copy({});
    // Without this wait the second copy could win the race and the roles below would be swapped.
    ASSERT_FALSE(first->waitForLine(QStringLiteral("ready")).isEmpty());
    EXPECT_EQ(first->lines().first(), QStringLiteral("role primary"));

    auto second = copy({QStringLiteral("open:/tmp/a.png"), QStringLiteral("open:/tmp/-x")});
    EXPECT_EQ(second->waitForExit(), 0);
    EXPECT_EQ(second->lines(), (QStringList{QStringLiteral("role secondary"), QStringLiteral("handed-over")}));
    // Waits for the file sent last. The line for the first file must be there by then, so it can
    // be counted without a wait of its own.
    EXPECT_FALSE(first->waitForLine(QStringLiteral("got open /tmp/-x")).isEmpty());
    EXPECT_EQ(first->countLines(QStringLiteral("got open /tmp/a.png")), 1);

    auto third = copy({QStringLiteral("activate")});
    EXPECT_EQ(third->waitForExit(), 0);
    EXPECT_FALSE(first->waitForLine(QStringLiteral("got activate")).isEmpty());
    EXPECT_EQ(first->finish(), 0);
}

TEST_F(InstanceProcesses, FiveCopiesStartedAtOnceEndWithOnePrimaryHoldingEveryFile)
{
    // No copy is waited for before the next one starts, so that their starts overlap.
    std::vector<std::unique_ptr<ChildProcess>> copies;
    for (int i = 0; i < 5; ++i)
        copies.push_back(copy({QStringLiteral("open:/tmp/file-%1.png").arg(i)}));
    std::vector<ChildProcess *> primaries;
    for (auto &c : copies) {
        // The prefix matches either role; the full line that comes back tells which one it is.
        const QString role = c->waitForLine(QStringLiteral("role "));
        if (role == QLatin1String("role primary"))
            primaries.push_back(c.get());
        else
            EXPECT_EQ(c->waitForExit(), 0) << qPrintable(c->lines().join(QLatin1Char('\n')));
    }
    ASSERT_EQ(primaries.size(), 1u);
    ChildProcess &primary = *primaries.front();
    ASSERT_FALSE(primary.waitForLine(QStringLiteral("ready")).isEmpty());
    for (int i = 0; i < 5; ++i) {
        const QString path = QStringLiteral("/tmp/file-%1.png").arg(i);
        // The primary's own file appears as self open, the other four as got open. Those are
        // waited for, as the end of a secondary does not prove that the primary has printed its
        // line yet.
        const bool own = primary.countLines(QStringLiteral("self open ") + path) == 1;
        EXPECT_TRUE(own || !primary.waitForLine(QStringLiteral("got open ") + path).isEmpty()) << qPrintable(path);
    }
    // Five lines in all, one self and four got: together with the check of each path above, this
    // rules out a file opened twice.
    EXPECT_EQ(primary.countLines(QStringLiteral("self ")) + primary.countLines(QStringLiteral("got ")), 5);
}

TEST_F(InstanceProcesses, APrimaryThatDropsTheMessageUnansweredIsTakenOver)
{
    auto bad = probe({QStringLiteral("drop-unanswered")});
    ASSERT_FALSE(bad->waitForLine(QStringLiteral("listening")).isEmpty());

    // A peer that drops the message makes the copy take over as primary. In the next test the peer
    // keeps silent instead, and the copy goes on alone.
    auto second = copy({QStringLiteral("open:/tmp/kept.png")});
    EXPECT_FALSE(second->waitForLine(QStringLiteral("took-over primary")).isEmpty())
        << qPrintable(second->lines().join(QLatin1Char('\n')));
    EXPECT_FALSE(second->waitForLine(QStringLiteral("self open /tmp/kept.png")).isEmpty()) << "the file is opened, not lost";
    ASSERT_FALSE(second->waitForLine(QStringLiteral("ready")).isEmpty());

    // The copy that took over is the primary the next copy finds.
    auto third = copy({QStringLiteral("open:/tmp/next.png")});
    EXPECT_EQ(third->waitForExit(), 0);
    EXPECT_FALSE(second->waitForLine(QStringLiteral("got open /tmp/next.png")).isEmpty());
}

TEST_F(InstanceProcesses, AgainstAPrimaryThatNeverAnswersACopyRunsOnItsOwn)
{
    auto hung = probe({QStringLiteral("hang")});
    ASSERT_FALSE(hung->waitForLine(QStringLiteral("listening")).isEmpty());

    // Shortens the wait for an answer to 300 ms. The test with the stopped primary leaves the
    // limit as it is and therefore allows 15 seconds.
    auto second = copy({QStringLiteral("--ack-ms"), QStringLiteral("300"), QStringLiteral("open:/tmp/mine.png")});
    EXPECT_FALSE(second->waitForLine(QStringLiteral("took-over alone")).isEmpty())
        << qPrintable(second->lines().join(QLatin1Char('\n')));
    EXPECT_FALSE(second->waitForLine(QStringLiteral("self open /tmp/mine.png")).isEmpty());
    EXPECT_FALSE(hung->waitForLine(QStringLiteral("read")).isEmpty()) << "the message did reach the hung copy";
}

// A primary stopped with SIGSTOP accepts connections (the kernel queues them) but answers
// nothing: the copy gives up after its time limit and opens the file itself; once resumed, the
// primary reads the message too late and drops it, so the file opens once.
TEST_F(InstanceProcesses, AgainstAStoppedPrimaryACopyGoesOnAloneAndTheResumedPrimaryDropsItsMessage)
{
    auto first = copy({});
    ASSERT_FALSE(first->waitForLine(QStringLiteral("ready")).isEmpty());
    // SIGSTOP cannot be caught or ignored, so the process freezes with its socket still open.
    ASSERT_EQ(::kill(pid_t(first->pid()), SIGSTOP), 0);
    // Resumes the primary even when a failed assertion leaves the test early, since a stopped
    // process could not react to a request to end. It is declared after first and so runs before
    // first is destroyed. On the normal path the signal comes a second time, which does nothing to
    // a running process.
    struct Resume {
        qint64 pid;
        ~Resume() { ::kill(pid_t(pid), SIGCONT); }
    } resume{first->pid()};

    auto second = copy({QStringLiteral("open:/tmp/once.png")});
    EXPECT_FALSE(second->waitForLine(QStringLiteral("took-over alone"), 15000).isEmpty())
        << qPrintable(second->lines().join(QLatin1Char('\n')));
    EXPECT_FALSE(second->waitForLine(QStringLiteral("self open /tmp/once.png")).isEmpty());

    ASSERT_EQ(::kill(pid_t(first->pid()), SIGCONT), 0);
    // A message sent after the resume is handled after the stale one was read.
    auto third = copy({QStringLiteral("open:/tmp/after.png")});
    EXPECT_EQ(third->waitForExit(15000), 0);
    EXPECT_FALSE(first->waitForLine(QStringLiteral("got open /tmp/after.png")).isEmpty());
    EXPECT_EQ(first->countLines(QStringLiteral("got open /tmp/once.png")), 0) << "opened by the second copy alone";
}

TEST_F(InstanceProcesses, AfterThePrimaryIsKilledTheNextStartBecomesThePrimary)
{
    auto first = copy({});
    ASSERT_FALSE(first->waitForLine(QStringLiteral("ready")).isEmpty());
    first->kill(); // leaves its lock file and socket behind

    auto next = copy({QStringLiteral("open:/tmp/after.png")});
    // The copy is primary from its first role line and not through a later take-over, so the files
    // left behind cost it no failed attempt to hand over.
    EXPECT_EQ(next->waitForLine(QStringLiteral("role ")), QStringLiteral("role primary"));
    ASSERT_FALSE(next->waitForLine(QStringLiteral("ready")).isEmpty());
    // A further copy reaching it shows that the new primary listens where the killed one had left
    // its socket.
    auto later = copy({QStringLiteral("activate")});
    EXPECT_EQ(later->waitForExit(), 0);
    EXPECT_FALSE(next->waitForLine(QStringLiteral("got activate")).isEmpty());
}

} // namespace
