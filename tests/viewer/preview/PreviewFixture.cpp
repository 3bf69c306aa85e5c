/*
 * Gives each preview test a fresh folder, a decoder route, a beep counter and a shell whose
 * openURLs only records what it is asked to open. SetUp keeps the route and shell it replaces, and
 * TearDown puts them back once the panel is closed and its work has settled. Tests make files with
 * picture or textFile, pass them through urls to the panel, and call settle before they look at
 * results from workers.
 */
#include "PreviewFixture.h"

#include "platform/Dispatch.h"
#include "platform/decoding/DecoderPool.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "viewer/preview/PreviewPanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>

#include <thread>

namespace {

// One pool of helpers for the whole binary, as the program has.
DecoderPool &pool()
{
    // Made on first use and never deleted, so the route's pool outlives every test.
    static DecoderPool *shared = new DecoderPool;
    return *shared;
}

} // namespace

void PreviewFixture::SetUp()
{
    m_folder = TestImages::freshFolder(QStringLiteral("preview"));
    m_previousRoute = DecodeRoute::install(&pool());
    beeps = std::make_unique<ScopedBeepCounter>();
    EditorShell shell;
    // The lambda holds this fixture's address, so TearDown must replace the shell before the
    // fixture is destroyed.
    shell.openURLs = [this](const QList<QUrl> &list) { opened.append(list); };
    m_previousShell = EditorShell::install(shell);
}

void PreviewFixture::TearDown()
{
    PreviewPanel::close();
    settle();
    // Deferred deletions are sent explicitly, so that they run while the test's shell, beep
    // counter and route are still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EditorShell::install(m_previousShell);
    beeps.reset();
    DecodeRoute::install(m_previousRoute);
}

QString PreviewFixture::path(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name;
}

bool PreviewFixture::run(const QString &program, const QStringList &arguments)
{
    // On a thread of its own: the thread sanitizer loses track of the locks of a thread that
    // has started a child process, and the main thread's hand-overs to the workers must stay
    // visible to it.
    bool ok = false;
    QString errors;
    std::thread([&] {
        QProcess process;
        process.start(program, arguments);
        // A tool that cannot start, runs past 60 seconds, crashes or returns a nonzero code counts
        // as failed. The join below makes both captured results ready to read.
        ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        errors = QString::fromLocal8Bit(process.readAllStandardError());
    }).join();
    EXPECT_TRUE(ok) << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                    << errors.toStdString();
    return ok;
}

QString PreviewFixture::picture(const QString &name, int width, int height, int orientation)
{
    const QString out = path(name);
    run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(width).arg(height),
                                    QStringLiteral("gradient:#4080c0-#c08040"), out});
    // Only the tag is written; the pixels stay as they were, so 4000 × 3000 with orientation 6 is
    // still stored 4000 wide.
    if (orientation != 1)
        run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                         QStringLiteral("-Orientation=%1").arg(orientation), out});
    return out;
}

QString PreviewFixture::textFile(const QString &name)
{
    const QString out = path(name);
    QFile file(out);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("These are notes, not a picture.\n");
    return out;
}

QList<QUrl> PreviewFixture::urls(const QStringList &paths)
{
    QList<QUrl> list;
    for (const QString &p : paths)
        list.append(QUrl::fromLocalFile(p));
    return list;
}

void PreviewFixture::settle()
{
    // An answer delivered by processEvents can start further work, which the next round then waits
    // for.
    for (int i = 0; i < 3; ++i) {
        Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 60000);
        QCoreApplication::processEvents();
        waitFor(5);
    }
}
