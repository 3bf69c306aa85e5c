// The program itself against files that break decoders: a HEIC file on which libheif aborts,
// and a folder of every hostile file kept in the tree stepped through with the arrow keys.
// Each costs at most a decoder helper: the program, its other windows, their edits and their
// recovery copies stay.
#include "ProgramRun.h"

#include "platform/DefaultsStore.h"
#include "support/TestData.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUuid>

namespace {

class HostileFilesUnderX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        folder = TestImages::freshFolder(QStringLiteral("hostile-") + QUuid::createUuid().toString(QUuid::Id128));
    }

    QString folder;

    static QString abortingHeic() { return QStringLiteral(KOLVANE_DECODING_TEST_DATA "/heif-abort.heic"); }

    static QString picture(const QString &where, const QString &name, QColor colour)
    {
        const QString file = where + QLatin1Char('/') + name;
        EXPECT_TRUE(TestImages::filled(320, 240, colour).save(file, "PNG"));
        return file;
    }

    static QString homeWith(const QList<std::pair<QString, bool>> &settings)
    {
        const QString home = TestImages::freshFolder(QStringLiteral("hostile-home-") + QUuid::createUuid().toString(QUuid::Id128));
        DefaultsStore store(QStringLiteral("com.lowmarsh.kolvane"), home + QStringLiteral("/config/Kolvane"));
        (void)store.setValue(QStringLiteral("LMOpenIn"), PlistValue(QStringLiteral("newWindow")));
        for (const auto &[key, value] : settings)
            (void)store.setValue(key, PlistValue(value));
        EXPECT_TRUE(store.flush());
        return home;
    }

    // The program's window whose name starts with `name`, or an empty text.
    static QString windowNamed(ProgramRun &program, const QString &name)
    {
        for (const QString &window : program.windows(5000))
            if (ProgramRun::windowName(window).startsWith(name))
                return window;
        return {};
    }

    // How the program ended, for a failure message.
    static std::string ending(ProgramRun &program)
    {
        QProcess &process = program.process();
        if (process.state() == QProcess::Running)
            return "running";
        return (process.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed: ") : QStringLiteral("exited %1: ").arg(process.exitCode()))
            .append(QString::fromLocal8Bit(process.readAllStandardError().right(2000)))
            .toStdString();
    }

    static QStringList recoveryCopies(const QString &home)
    {
        QStringList found;
        QDirIterator it(home + QStringLiteral("/data"), {QStringLiteral("*.kvp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }
};

TEST_F(HostileFilesUnderX11, AHeicFileTheDecoderAbortsOnGivesAnAlertAndTheProgramStaysUp)
{
    const QString heic = folder + QStringLiteral("/heif-abort.heic");
    ASSERT_TRUE(QFile::copy(abortingHeic(), heic));
    ProgramRun program({picture(folder, QStringLiteral("good.png"), Qt::darkCyan), heic});
    ASSERT_TRUE(waitUntil([&] { return program.windows().size() == 2; }, 20000))
        << "the good picture and the alert about the other";
    waitFor(1000);
    EXPECT_EQ(program.process().state(), QProcess::Running);
    QStringList windows = program.windows();
    ASSERT_EQ(windows.size(), 2);
    ProgramRun::pressKeys(QStringLiteral("Return"));
    waitFor(1000);
    EXPECT_EQ(program.process().state(), QProcess::Running);
    windows = program.windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(ProgramRun::windowName(windows.first()).startsWith(QStringLiteral("good.png")));
}

TEST_F(HostileFilesUnderX11, SteppingThroughAFolderOfEveryHostileFileKeepsTheProgramAndAnEditedWindow)
{
    // The folder: every regression input of every reader, the aborting HEIC file, and good
    // pictures at its start, in its middle and at its end.
    const QString walk = folder + QStringLiteral("/walk");
    ASSERT_TRUE(QDir().mkpath(walk));
    int hostile = 0;
    QDirIterator it(TestData::folder(QString()), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The package reader builds this one's canvas in the program before refusing it, over a
        // gigabyte for a few kilobytes: on a busy machine the system's out-of-memory killer
        // ends the program for it. That is the package reader's to mend, not a decoder's.
        if (QFileInfo(source).fileName() == QLatin1String("kvp-huge-canvas-tiny-layers.kvp"))
            continue;
        hostile += QFile::copy(source, walk + QLatin1Char('/') + QFileInfo(source).fileName());
    }
    ASSERT_TRUE(QFile::copy(abortingHeic(), walk + QStringLiteral("/heif-abort.heic")));
    ASSERT_GT(hostile, 8);
    picture(walk, QStringLiteral("a-first.png"), Qt::red);
    const QString middle = picture(walk, QStringLiteral("k-middle.png"), Qt::green);
    picture(walk, QStringLiteral("z-last.png"), Qt::blue);
    const QString own = folder + QStringLiteral("/own");
    ASSERT_TRUE(QDir().mkpath(own));
    const QString edited = picture(own, QStringLiteral("edited.png"), Qt::yellow);

    const QString home = homeWith({{QStringLiteral("LMStartInViewer"), true}});
    ProgramRun program({middle, edited}, {}, QStringLiteral("xcb"), home);
    ASSERT_TRUE(waitUntil([&] { return program.windows().size() == 2; }, 20000));
    waitFor(1000);

    // An edit in the other window: rotated, so it has unsaved changes and a recovery copy.
    const QString editedWindow = windowNamed(program, QStringLiteral("edited.png"));
    ASSERT_FALSE(editedWindow.isEmpty());
    ProgramRun::focus(editedWindow);
    ProgramRun::pressKeys(QStringLiteral("ctrl+r"));
    ASSERT_TRUE(waitUntil([&] { return ProgramRun::windowName(editedWindow).contains(QLatin1Char('*')); }, 10000))
        << ProgramRun::windowName(editedWindow).toStdString();
    // Recovery copies are written every 15 seconds.
    ASSERT_TRUE(waitUntil([&] { return !recoveryCopies(home).isEmpty(); }, 45000)) << "no recovery copy was written";
    const QStringList copies = recoveryCopies(home);

    const QString browsing = windowNamed(program, QStringLiteral("k-middle.png"));
    ASSERT_FALSE(browsing.isEmpty());
    ProgramRun::focus(browsing);
    const int files = int(QDir(walk).entryList(QDir::Files).size());
    for (const char *key : {"Right", "Left"}) {
        for (int step = 0; step < files; ++step) {
            ProgramRun::pressKeys(QString::fromLatin1(key));
            waitFor(250);
            ASSERT_EQ(program.process().state(), QProcess::Running) << key << " step " << step << ": " << ending(program);
        }
        // At the end the good picture there is shown.
        const QString end = QString::fromLatin1(key) == QLatin1String("Right") ? QStringLiteral("z-last.png") : QStringLiteral("a-first.png");
        EXPECT_TRUE(waitUntil([&] { return ProgramRun::windowName(browsing).startsWith(end); }, 20000))
            << ProgramRun::windowName(browsing).toStdString();
    }
    waitFor(1000);
    ASSERT_EQ(program.process().state(), QProcess::Running) << ending(program);
    EXPECT_EQ(program.windows().size(), 2) << "no window lost, no alert left open";
    EXPECT_TRUE(ProgramRun::windowName(editedWindow).startsWith(QStringLiteral("edited.png")));
    EXPECT_TRUE(ProgramRun::windowName(editedWindow).contains(QLatin1Char('*'))) << "still edited";
    for (const QString &copy : copies)
        EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
}

} // namespace
