/*
 * Drives a FolderBrowser over real picture folders and records what it reads. The opener given to
 * the browser is a closure over mutex-guarded state, which hold(), release() and standIn() change
 * from the test, so a read can be counted, stopped at a latch or answered with a tiny picture.
 * BrowserTest wires that opener to a browser on a fresh store. A held read has to be released
 * before waiting for idleness, as the destructor and useSettings() do, or the wait runs out.
 */
#include "ViewerFixture.h"

#include "support/TestImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

namespace ViewerFixture {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents() returns early when nothing is pending, so the sleep keeps this poll from
        // spinning.
        QThread::msleep(1);
    }
    return true;
}

void settle(FolderBrowser &browser)
{
    // A result may queue more work (a show prefetches): go round until nothing is left.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(browser.waitUntilIdle(20000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Events just handled may have queued work, so idleness counts only if it still holds
        // after one more pass of events.
        if (browser.waitUntilIdle(0)) {
            QCoreApplication::processEvents();
            if (browser.waitUntilIdle(0))
                return;
        }
    }
}

void writePicture(const QString &path, QColor color, int width, int height)
{
    // Saving an image does not create missing folders.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(TestImages::filled(width, height, color).save(path, "PNG"));
}

void setModified(const QString &path, const QDateTime &when)
{
    // Files and folders alike.
    const qint64 ms = when.toMSecsSinceEpoch();
    // Access time first, then modification time: 1234567 ms becomes 1234 s and 567000000 ns.
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

QUrl url(const QString &folder, const QString &name)
{
    return QUrl::fromLocalFile(folder + QLatin1Char('/') + name);
}

QStringList names(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &u : urls)
        out.append(u.fileName());
    return out;
}

RecordingOpener::RecordingOpener() : m_state(std::make_shared<State>()) {}

FolderBrowser::Opener RecordingOpener::opener()
{
    // The closure shares ownership of the state, so a read may outlast the RecordingOpener.
    return [state = m_state](const QUrl &url) -> Result<PictureFile> {
        const QString name = url.fileName();
        // Taken under the lock but waited on outside it: release() needs the same mutex, so
        // waiting with it locked would deadlock.
        std::shared_ptr<Latch> gate;
        bool standIn = false;
        {
            std::lock_guard lock(state->mutex);
            state->opened.append(name);
            if (state->held == name && state->gate) {
                gate = state->gate;
                state->heldStarted = true;
            }
            standIn = state->standIns.contains(name);
        }
        if (gate)
            gate->wait();
        if (standIn) {
            PictureFile picture;
            picture.url = url;
            picture.type = QStringLiteral("public.png");
            // The date is the real file's; only the pixels and the type are made up.
            picture.modified = FolderBrowser::modificationDate(url);
            picture.snapshot = CanvasSnapshot::fromImages({TimedImage{TestImages::filled(4, 4, Qt::gray), 0.1}}, 0,
                                                          std::nullopt, QImage());
            return picture;
        }
        return PictureFile::open(url);
    };
}

int RecordingOpener::opens(const QString &name) const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->opened.count(name));
}

QStringList RecordingOpener::opened() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->opened;
}

void RecordingOpener::reset()
{
    std::lock_guard lock(m_state->mutex);
    m_state->opened.clear();
}

void RecordingOpener::hold(const QString &name)
{
    std::lock_guard lock(m_state->mutex);
    m_state->held = name;
    // Cleared so that started() cannot answer from an earlier hold.
    m_state->heldStarted = false;
    m_state->gate = std::make_shared<Latch>();
}

bool RecordingOpener::started(const QString &name) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->held == name && m_state->heldStarted;
}

void RecordingOpener::release()
{
    std::shared_ptr<Latch> gate;
    {
        std::lock_guard lock(m_state->mutex);
        gate = m_state->gate;
        m_state->held.clear();
        m_state->gate.reset();
    }
    // Without a hold the gate is null and release() does nothing, so teardown may call it freely.
    if (gate)
        gate->signal();
}

void RecordingOpener::standIn(const QString &name)
{
    std::lock_guard lock(m_state->mutex);
    m_state->standIns.insert(name);
}

BrowserTest::BrowserTest()
{
    m_folder = TestImages::freshFolder(QStringLiteral("browse"));
    useSettings(true, true);
}

BrowserTest::~BrowserTest()
{
    m_reads.release();
    if (m_browser)
        settle(*m_browser);
    m_browser.reset();
    EXPECT_TRUE(FolderBrowser::waitForAllWork(20000));
}

void BrowserTest::useSettings(bool readAhead, bool cacheBehind)
{
    if (m_browser) {
        m_reads.release();
        settle(*m_browser);
    }
    // The browser holds a pointer to the settings and they one to the store, so they go in reverse
    // order of creation.
    m_browser.reset();
    m_settings.reset();
    m_store = std::make_unique<DefaultsStore>(QStringLiteral("viewer-test"), TestImages::freshFolder(QStringLiteral("settings")));
    m_settings = std::make_unique<ToolSettings>(m_store.get());
    m_settings->setReadAhead(readAhead);
    m_settings->setCacheBehind(cacheBehind);
    m_browser = std::make_unique<FolderBrowser>(m_settings.get());
    m_browser->setOpener(m_reads.opener());
    m_browser->onShow = [this](const PictureFile &picture) { m_shown.append(picture.url.fileName()); };
    m_browser->onChange = [this] { ++m_changes; };
    m_browser->onNoAccess = [this] { ++m_noAccess; };
    // Cleared last, so a test counts only what comes after the setup.
    m_shown.clear();
    m_changes = 0;
    m_noAccess = 0;
}

QString BrowserTest::makeFolder(const QStringList &names)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("pictures"));
    int i = 0;
    for (const QString &name : names) {
        // 47 and 360 share no factor, so hues repeat only after 360 pictures; the ninth (i = 8)
        // gets 376 % 360 = 16.
        writePicture(folder + QLatin1Char('/') + name, QColor::fromHsv((i * 47) % 360, 200, 220));
        ++i;
    }
    return folder;
}

} // namespace ViewerFixture
