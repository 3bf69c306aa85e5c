/*
 * Checks how a file is shown to the user: by a call to the file manager on the given bus, or by
 * opening the file's folder when no file manager answers or the bus is not connected. Each test
 * sets the bus, reveals the same file and looks at both records, the private bus and the opened
 * URLs.
 */
#include "platform/windows/FileReveal.h"
#include "support/OpenedURLs.h"
#include "support/PrivateSessionBus.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

namespace {

// Handles events until the condition holds or time runs out, then asks once more so that a
// last-moment success counts.
template <typename Done>
bool waitFor(Done done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// A short wait that must pass without anything arriving.
void idle(int ms = 200)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class FileRevealTest : public ::testing::Test {
protected:
    ~FileRevealTest() override { FileReveal::useBus(std::nullopt); }
    // The space, the letter outside ASCII and the # need percent-encoding; a bare # would start a
    // fragment and cut the path short.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/someone/Pictures/a trip/ÿ #1.png"));
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/someone/Pictures/a trip"));
};

} // namespace

TEST_F(FileRevealTest, TheFileManagerIsAskedOnceWithTheFilesURI)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(bus.startFileManager());
    OpenedURLs opened;
    FileReveal::useBus(bus.connection());
    FileReveal::reveal(file);
    ASSERT_TRUE(waitFor([&] { return !bus.shownItems().isEmpty(); }));
    // Gives a second call or a late folder opening time to show itself.
    idle();
    ASSERT_EQ(bus.shownItems().size(), 1);
    EXPECT_EQ(bus.shownItems().first(), QStringList{file.toString(QUrl::FullyEncoded)});
    EXPECT_EQ(QUrl(bus.shownItems().first().first()), file);
    EXPECT_EQ(bus.startupIds(), QStringList{QString()});
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(FileRevealTest, WithoutAFileManagerOnTheBusTheFolderOpens)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    OpenedURLs opened;
    FileReveal::useBus(bus.connection());
    FileReveal::reveal(file);
    ASSERT_TRUE(waitFor([&] { return !opened.urls.isEmpty(); }));
    idle();
    EXPECT_EQ(opened.urls, QList<QUrl>{folder});
}

TEST_F(FileRevealTest, WithoutABusTheFolderOpensAtOnce)
{
    OpenedURLs opened;
    // A connection name that was never opened gives a disconnected bus, so the folder is expected
    // without any wait.
    FileReveal::useBus(QDBusConnection(QStringLiteral("never connected")));
    FileReveal::reveal(file);
    EXPECT_EQ(opened.urls, QList<QUrl>{folder});
}
