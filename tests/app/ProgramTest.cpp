// The program as the user starts it: its command line, its first windows on a real X server,
// what the screen shows, and ending by itself when nothing could be opened.
#include "ProgramRun.h"

#include "platform/DefaultsStore.h"
#include "support/QtPrinters.h"
#include "support/ScreenReaderDesktop.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "viewer/preview/PreviewPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <csignal>
#include <cstdio>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QUuid>

namespace {

TEST(Program, AnUnknownOptionPrintsTheUsageLineAndExitsTwoBeforeAnythingElse)
{
    ProgramRun program({QStringLiteral("--bogus"), QStringLiteral("picture.png")}, {}, QStringLiteral("offscreen"));
    EXPECT_EQ(program.finish(), 2);
    EXPECT_EQ(QString::fromLocal8Bit(program.process().readAllStandardError()),
              QStringLiteral("usage: kolvane [--new-instance] [--] [FILE...]\n"
                             "       kolvane --service open|new-blank|preview|new-from-image [--] [FILE...]\n"));
    EXPECT_TRUE(program.process().readAllStandardOutput().isEmpty());
    EXPECT_FALSE(QDir(program.home() + QStringLiteral("/config/Kolvane")).exists()) << "no settings read or written";
}

TEST(Program, HelpAndVersionPrintAndExitZero)
{
    const struct {
        const char *name;
        QStringList arguments;
        QString starts;
    } cases[] = {
        {"--help", {QStringLiteral("--help")}, QStringLiteral("usage: kolvane [--new-instance] [--] [FILE...]\n")},
        {"--help with a file", {QStringLiteral("picture.png"), QStringLiteral("--help")}, QStringLiteral("usage: kolvane ")},
        {"--version", {QStringLiteral("--version")}, QStringLiteral("Kolvane ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun program(c.arguments, {}, QStringLiteral("offscreen"));
        EXPECT_EQ(program.finish(), 0);
        const QString out = QString::fromLocal8Bit(program.process().readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(c.starts)) << out.toStdString();
        EXPECT_TRUE(out.endsWith(QLatin1Char('\n')));
        EXPECT_FALSE(QDir(program.home() + QStringLiteral("/config/Kolvane")).exists()) << "no settings read or written";
    }
    ProgramRun version({QStringLiteral("--version")}, {}, QStringLiteral("offscreen"));
    ASSERT_EQ(version.finish(), 0);
    static const QRegularExpression form(QStringLiteral("^Kolvane \\d+\\.\\d+[^\\n]* \\(build [^)]+\\)\\n$"));
    const QString text = QString::fromLocal8Bit(version.process().readAllStandardOutput());
    EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();
}

// Qt's own options before "--" reach Qt: each one's effect shows in what Qt says about it.
TEST(Program, QtsOptionsBeforeTheDoubleDashReachQt)
{
    const struct {
        const char *name;
        QStringList arguments;
        QString platform;
        QString said;  // in Qt's messages
    } cases[] = {
        {"-platform", {QStringLiteral("-platform"), QStringLiteral("no-such-platform")}, QStringLiteral("offscreen"),
         QStringLiteral("\"no-such-platform\"")},
        {"-style", {QStringLiteral("-style"), QStringLiteral("no-such-style")}, QStringLiteral("offscreen"),
         QStringLiteral("'no-such-style'")},
        {"-display", {QStringLiteral("-display"), QStringLiteral(":no-such-display")}, QStringLiteral("xcb"),
         QStringLiteral(":no-such-display")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun program(c.arguments, {}, c.platform);
        program.finish(5000);
        const QString errors = QString::fromLocal8Bit(program.process().readAllStandardError());
        EXPECT_TRUE(errors.contains(c.said)) << errors.toStdString();
        EXPECT_FALSE(errors.startsWith(QStringLiteral("usage:")));
    }
}

QSet<QRgb> coloursIn(const QImage &image, const QRect &rect)
{
    QSet<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

// The checkerboard's squares: light neutral greys.
bool onlyGreys(const QSet<QRgb> &colours)
{
    for (QRgb p : colours)
        if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p) || qRed(p) < 150)
            return false;
    return true;
}

// The names of the program's windows (the title before " — "), sorted, once there are `count`.
QStringList documentNames(ProgramRun &program, int count)
{
    QStringList names;
    waitUntil(
        [&] {
            names.clear();
            for (const QString &window : program.windows())
                names << ProgramRun::windowName(window).section(QStringLiteral(" \u2014 "), 0, 0);
            names.sort();
            return names.size() == count;
        },
        20000);
    return names;
}

// The name of a window of the program whose name starts with `prefix`, once one shows; empty
// after the time given.
QString windowNamed(ProgramRun &program, const QString &prefix, int milliseconds = 20000)
{
    QString found;
    waitUntil(
        [&] {
            for (const QString &window : program.windows(milliseconds))
                if (const QString name = ProgramRun::windowName(window); name.startsWith(prefix))
                    found = name;
            return !found.isEmpty() || program.process().state() != QProcess::Running;
        },
        milliseconds);
    return found;
}

// The window whose name starts with `prefix`, once its name is `expected`: a viewer window
// is named for its file first and gains the folder's count a moment later.
QString windowNamedOnceItReads(ProgramRun &program, const QString &prefix, const QString &expected)
{
    QString name;
    waitUntil(
        [&] {
            name = windowNamed(program, prefix);
            return name == expected || program.process().state() != QProcess::Running;
        },
        20000);
    return name;
}

QStringList windowNames(ProgramRun &program)
{
    QStringList names;
    for (const QString &window : program.windows())
        names << ProgramRun::windowName(window);
    return names;
}

class ProgramUnderX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        folder = TestImages::freshFolder(QStringLiteral("program-files-") + QUuid::createUuid().toString(QUuid::Id128));
    }
    QString folder;

    // Red, green, blue and yellow quadrants of a 400 × 300 picture.
    QString quadrants(const QString &name)
    {
        QImage image(400, 300, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 200, 150, QColor(255, 0, 0));
        painter.fillRect(200, 0, 200, 150, QColor(0, 255, 0));
        painter.fillRect(0, 150, 200, 150, QColor(0, 0, 255));
        painter.fillRect(200, 150, 200, 150, QColor(255, 255, 0));
        painter.end();
        const QString file = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(file, "PNG"));
        return file;
    }
    // A home whose path leaves room for the instance socket's name (a local socket's path
    // holds 107 bytes), so that copies started in it meet.
    static QString shortHome() { return TestImages::freshFolder(QStringLiteral("h") + QUuid::createUuid().toString(QUuid::Id128).left(8)); }
    // Settings written into a fresh home before the program reads them.
    static QString homeWith(const QList<std::pair<QString, QString>> &settings)
    {
        const QString home = shortHome();
        DefaultsStore store(QStringLiteral("com.lowmarsh.kolvane"), home + QStringLiteral("/config/Kolvane"));
        for (const auto &[key, value] : settings)
            (void)store.setValue(key, PlistValue(value));
        EXPECT_TRUE(store.flush());
        return home;
    }

    // A folder of three pictures, b.png, a.png and c.png, in this test's folder.
    QString tripFolder()
    {
        const QString trip = folder + QStringLiteral("/trip");
        EXPECT_TRUE(QDir().mkpath(trip));
        for (const QString &name : {QStringLiteral("b.png"), QStringLiteral("a.png"), QStringLiteral("c.png")})
            EXPECT_TRUE(TestImages::filled(400, 300, QColor(40, 120, 200)).save(trip + QLatin1Char('/') + name, "PNG"));
        return trip;
    }
    // The primary copy's lock file and socket in a program's home.
    static QStringList instanceFiles(const QString &home)
    {
        const QString socket = home + QStringLiteral("/runtime/Kolvane/com.lowmarsh.kolvane.openPicture");
        return {socket, socket + QStringLiteral(".lock")};
    }
    static bool allExist(const QStringList &files)
    {
        return std::all_of(files.begin(), files.end(), [](const QString &file) { return QFileInfo::exists(file); });
    }
    static bool noneExists(const QStringList &files)
    {
        return std::none_of(files.begin(), files.end(), [](const QString &file) { return QFileInfo::exists(file); });
    }

    struct Found {
        QRect red, green, blue, yellow;
    };
    // Where the four colours show on the screen (their bounding boxes), waiting for a paint.
    static Found findQuadrants(int milliseconds = 15000)
    {
        Found found;
        QElapsedTimer timer;
        timer.start();
        do {
            const QImage root = ProgramRun::grabRoot();
            found = {};
            for (int y = 0; y < root.height(); y += 2)
                for (int x = 0; x < root.width(); x += 2) {
                    const QRgb p = root.pixel(x, y);
                    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
                    auto near = [](int v, int want) { return std::abs(v - want) < 24; };
                    QRect *box = nullptr;
                    if (near(r, 255) && near(g, 0) && near(b, 0))
                        box = &found.red;
                    else if (near(r, 0) && near(g, 255) && near(b, 0))
                        box = &found.green;
                    else if (near(r, 0) && near(g, 0) && near(b, 255))
                        box = &found.blue;
                    else if (near(r, 255) && near(g, 255) && near(b, 0))
                        box = &found.yellow;
                    if (box)
                        *box = box->united(QRect(x, y, 1, 1));
                }
            if (found.red.width() > 50 && found.green.width() > 50 && found.blue.width() > 50 && found.yellow.width() > 50) {
                if (!qgetenv("KOLVANE_SCREENSHOTS").isEmpty())
                    root.save(QString::fromLocal8Bit(qgetenv("KOLVANE_SCREENSHOTS")) + QStringLiteral("/program-quadrants.png"));
                return found;
            }
            waitFor(200);
        } while (timer.elapsed() < milliseconds);
        return found;
    }
};

TEST_F(ProgramUnderX11, APictureGivenOnTheCommandLineShowsFittedInAWindowNamedAfterIt)
{
    ProgramRun program({quadrants(QStringLiteral("quadrants.png"))});
    const QStringList windows = program.windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(ProgramRun::windowName(windows.first()).startsWith(QStringLiteral("quadrants.png")))
        << ProgramRun::windowName(windows.first()).toStdString();
    const QRect frame = ProgramRun::windowGeometry(windows.first());
    const Found found = findQuadrants();
    ASSERT_GT(found.red.width(), 50);
    ASSERT_GT(found.yellow.width(), 50);
    // In their arrangement: red above blue and left of green, yellow at the bottom right.
    EXPECT_LT(found.red.center().x(), found.green.center().x());
    EXPECT_LT(found.red.center().y(), found.blue.center().y());
    EXPECT_NEAR(found.yellow.center().x(), found.green.center().x(), 4);
    EXPECT_NEAR(found.yellow.center().y(), found.blue.center().y(), 4);
    // Fitted: the whole picture inside the window, the four the same size, the 4:3 kept.
    const QRect picture = found.red.united(found.green).united(found.blue).united(found.yellow);
    EXPECT_TRUE(frame.contains(picture));
    EXPECT_NEAR(found.red.width(), found.yellow.width(), 4);
    EXPECT_NEAR(double(picture.width()) / picture.height(), 4.0 / 3.0, 0.03);
    EXPECT_GT(picture.width(), 400) << "small pictures are enlarged to fit";
}

TEST_F(ProgramUnderX11, AfterTheDoubleDashQtsOptionsOpenAsFiles)
{
    const QString home =
        homeWith({{QStringLiteral("LMOpenIn"), QStringLiteral("newWindow")}, {QStringLiteral("LMStartWith"), QStringLiteral("ask")}});
    quadrants(QStringLiteral("-reverse"));
    quadrants(QStringLiteral("-platform"));
    ProgramRun program({QStringLiteral("--"), QStringLiteral("-reverse"), QStringLiteral("-platform")}, folder,
                       QStringLiteral("xcb"), home);
    const QStringList names = documentNames(program, 2);
    EXPECT_EQ(names, QStringList({QStringLiteral("-platform"), QStringLiteral("-reverse")}));
}

TEST_F(ProgramUnderX11, ARelativePathAndAFileURLOpen)
{
    const QString home =
        homeWith({{QStringLiteral("LMOpenIn"), QStringLiteral("newWindow")}, {QStringLiteral("LMStartWith"), QStringLiteral("ask")}});
    quadrants(QStringLiteral("relative.png"));
    const QString viaURL = quadrants(QStringLiteral("via url.png"));
    ProgramRun program({QStringLiteral("relative.png"), QUrl::fromLocalFile(viaURL).toString()}, folder, QStringLiteral("xcb"), home);
    const QStringList names = documentNames(program, 2);
    EXPECT_EQ(names, QStringList({QStringLiteral("relative.png"), QStringLiteral("via url.png")}));
}

TEST_F(ProgramUnderX11, AMissingFileAloneShowsTheReadErrorAndAfterOKTheProgramEnds)
{
    ProgramRun program({folder + QStringLiteral("/missing.png")});
    const QStringList windows = program.windows();
    ASSERT_EQ(windows.size(), 1) << "the alert";
    waitFor(300);
    ProgramRun::pressKeys(QStringLiteral("Return"));
    EXPECT_EQ(program.finish(), 0);
}

TEST_F(ProgramUnderX11, WithOneGoodFileAndOneMissingTheGoodOneStays)
{
    ProgramRun program({quadrants(QStringLiteral("good.png")), folder + QStringLiteral("/missing.png")});
    QStringList windows = program.windows();
    ASSERT_FALSE(windows.isEmpty());
    waitFor(500);
    ProgramRun::pressKeys(QStringLiteral("Return"));
    waitFor(1500);
    EXPECT_EQ(program.process().state(), QProcess::Running);
    windows = program.windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(ProgramRun::windowName(windows.first()).startsWith(QStringLiteral("good.png")));
}

TEST_F(ProgramUnderX11, ClosingTheLastWindowEndsTheProgram)
{
    ProgramRun program({quadrants(QStringLiteral("last.png"))});
    ASSERT_EQ(program.windows().size(), 1);
    waitFor(500);
    ProgramRun::pressKeys(QStringLiteral("ctrl+w"));
    EXPECT_EQ(program.finish(10000), 0) << "nothing would show of a copy left without windows";
}

// (Fresh settings start with the Photos Library window.)
TEST_F(ProgramUnderX11, WithoutAFileStartingWithAskOneWelcomeWindowOnTheFirstBlank)
{
    ProgramRun program({}, {}, QStringLiteral("xcb"), homeWith({{QStringLiteral("LMStartWith"), QStringLiteral("ask")}}));
    const QStringList windows = program.windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(ProgramRun::windowName(windows.first()).startsWith(QStringLiteral("Untitled")))
        << ProgramRun::windowName(windows.first()).toStdString();
    waitFor(1500);
    EXPECT_EQ(program.windows().size(), 1);
    const QImage root = ProgramRun::grabRoot();
    if (!qgetenv("KOLVANE_SCREENSHOTS").isEmpty())
        root.save(QString::fromLocal8Bit(qgetenv("KOLVANE_SCREENSHOTS")) + QStringLiteral("/program-welcome.png"));
    // The see-through first blank fitted: the checkerboard's two light greys away from the
    // middle, the welcome card (not grey) in it.
    const QRect frame = ProgramRun::windowGeometry(windows.first());
    const QSet<QRgb> below = coloursIn(root, QRect(frame.center() + QPoint(-40, 220), QSize(80, 40)));
    EXPECT_GE(below.size(), 2);
    EXPECT_TRUE(onlyGreys(below));
    EXPECT_FALSE(onlyGreys(coloursIn(root, QRect(frame.center() - QPoint(40, 20), QSize(80, 40))))) << "the card";
}

TEST_F(ProgramUnderX11, StartingWithBlankShowsABlankPictureToEdit)
{
    ProgramRun program({}, {}, QStringLiteral("xcb"), homeWith({{QStringLiteral("LMStartWith"), QStringLiteral("blank")}}));
    const QStringList windows = program.windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(ProgramRun::windowName(windows.first()).startsWith(QStringLiteral("Untitled")));
    waitFor(1500);
    const QImage root = ProgramRun::grabRoot();
    if (!qgetenv("KOLVANE_SCREENSHOTS").isEmpty())
        root.save(QString::fromLocal8Bit(qgetenv("KOLVANE_SCREENSHOTS")) + QStringLiteral("/program-blank.png"));
    // A see-through blank picture in edit mode: the checkerboard in the middle too, no card.
    const QRect frame = ProgramRun::windowGeometry(windows.first());
    const QSet<QRgb> middle = coloursIn(root, QRect(frame.center() - QPoint(40, 20), QSize(80, 40)));
    EXPECT_GE(middle.size(), 2);
    EXPECT_TRUE(onlyGreys(middle));
}

// A file manager's "Open With" on a folder: the program starts with the folder and steps
// through it from its first picture, in viewer mode.
TEST_F(ProgramUnderX11, AFolderOnTheCommandLineShowsItsFirstPictureInViewerMode)
{
    ProgramRun program({QStringLiteral("--"), tripFolder()});
    EXPECT_EQ(windowNamedOnceItReads(program, QStringLiteral("a.png"), QStringLiteral("a.png \u2014 1 of 3")),
              QStringLiteral("a.png \u2014 1 of 3"))
        << qPrintable(windowNames(program).join(QLatin1Char('\n')));
    EXPECT_EQ(program.process().state(), QProcess::Running);
}

TEST_F(ProgramUnderX11, AFolderHandedToTheRunningCopyIsBrowsedThere)
{
    const QString home = homeWith({{QStringLiteral("LMStartWith"), QStringLiteral("ask")}});
    ProgramRun first({}, {}, QStringLiteral("xcb"), home);
    ASSERT_FALSE(windowNamed(first, QStringLiteral("Untitled")).isEmpty()) << "the welcome window";
    ASSERT_TRUE(waitUntil([&] { return allExist(instanceFiles(home)); }, 15000));

    ProgramRun second({QStringLiteral("--"), tripFolder()}, {}, QStringLiteral("xcb"), home);
    EXPECT_EQ(second.finish(), 0) << "handed over";
    EXPECT_EQ(windowNamedOnceItReads(first, QStringLiteral("a.png"), QStringLiteral("a.png \u2014 1 of 3")),
              QStringLiteral("a.png \u2014 1 of 3"))
        << qPrintable(windowNames(first).join(QLatin1Char('\n')));
}

// A second start while the first copy does not answer (stopped): it gives up waiting, opens the
// file in a window of its own, and the first copy, once resumed, does not open it as well.
TEST_F(ProgramUnderX11, AgainstAStoppedCopyASecondStartOpensItsFileItselfAndTheFileOpensOnce)
{
    // Every document in a window of its own, so that the windows' names show them all.
    const QString home =
        homeWith({{QStringLiteral("LMOpenIn"), QStringLiteral("newWindow")}, {QStringLiteral("LMStartWith"), QStringLiteral("ask")}});
    ProgramRun first({}, {}, QStringLiteral("xcb"), home);
    ASSERT_FALSE(windowNamed(first, QStringLiteral("Untitled")).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return allExist(instanceFiles(home)); }, 15000));
    const pid_t stopped = pid_t(first.process().processId());
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{stopped};

    ProgramRun second({quadrants(QStringLiteral("stopped.png"))}, {}, QStringLiteral("xcb"), home);
    EXPECT_FALSE(windowNamed(second, QStringLiteral("stopped.png")).isEmpty()) << "opened by the second start";

    ASSERT_EQ(::kill(stopped, SIGCONT), 0);
    // Handed to the resumed copy after what the second start left waiting there.
    ProgramRun third({quadrants(QStringLiteral("after.png"))}, {}, QStringLiteral("xcb"), home);
    EXPECT_EQ(third.finish(), 0);
    EXPECT_FALSE(windowNamed(first, QStringLiteral("after.png")).isEmpty());
    for (const QString &name : windowNames(first))
        EXPECT_FALSE(name.startsWith(QStringLiteral("stopped.png"))) << "opened a second time by the resumed copy";
    EXPECT_EQ(second.process().state(), QProcess::Running);
}

// The picture helpers a running copy has started, by their process ids.
QList<pid_t> pictureHelpersOf(qint64 program)
{
    QList<pid_t> helpers;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(program);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &id : children.readAll().split(' ')) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(id.trimmed())));
            // The name as the kernel keeps it: its first 15 bytes.
            if (!id.trimmed().isEmpty() && name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "kolvane-decoder")
                helpers.append(pid_t(id.trimmed().toInt()));
        }
    }
    return helpers;
}

// A decoder helper that stops (a debugger, a hung decoder) never freezes the program: with its
// helpers stopped, a picture handed to the running copy leaves it answering a screen reader at
// once, its open shows its progress, and Cancel there ends the open and the helper it waited on.
TEST_F(ProgramUnderX11, WithItsHelpersStoppedTheProgramAnswersAScreenReaderAndCancelEndsTheOpen)
{
    const ScreenReaderDesktop desktop;
    ASSERT_TRUE(desktop.isRunning());
    const AccessibilityBus &accessibility = desktop.accessibility();
    const QString home = homeWith({{QStringLiteral("LMStartWith"), QStringLiteral("ask")}});
    ProgramRun first({}, {}, QStringLiteral("xcb"), home, desktop.environment());
    ASSERT_FALSE(windowNamed(first, QStringLiteral("Untitled")).isEmpty()) << "the welcome window";
    ASSERT_TRUE(waitUntil([&] { return allExist(instanceFiles(home)); }, 15000));
    const std::optional<ScreenReaderDesktop::Program> joined = desktop.program(first.process().processId());
    ASSERT_TRUE(joined);

    // Its helpers, warm and idle, stopped.
    QList<pid_t> helpers;
    ASSERT_TRUE(waitUntil([&] { return !(helpers = pictureHelpersOf(first.process().processId())).isEmpty(); }, 15000));
    struct Stopped {
        QList<pid_t> pids;
        ~Stopped()
        {
            for (const pid_t pid : pids)
                ::kill(pid, SIGKILL);
        }
    } stopped{helpers};
    for (const pid_t pid : helpers)
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    ProgramRun second({quadrants(QStringLiteral("held.png"))}, {}, QStringLiteral("xcb"), home);
    EXPECT_EQ(second.finish(), 0) << "handed over";
    const std::optional<AccessibilityBus::Node> cancel =
        accessibility.find(joined->app, QStringLiteral("push button"), QStringLiteral("Cancel"), 10000);
    ASSERT_TRUE(cancel) << "the open shows its progress";

    // A screen reader's question is answered within half a second (the quickest of three, so
    // that one hiccup of a busy machine does not count); a program waiting on the helper would
    // answer none before the helper's time limit.
    qint64 quickest = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer asked;
        asked.start();
        const QList<AccessibilityBus::Node> windows = accessibility.children(joined->app);
        EXPECT_FALSE(windows.isEmpty());
        quickest = std::min(quickest, asked.elapsed());
    }
    EXPECT_LT(quickest, 500) << "answered while the helper is stopped";

    const QStringList actions = accessibility.actions(*cancel);
    ASSERT_FALSE(actions.isEmpty());
    ASSERT_TRUE(accessibility.doAction(*cancel, actions.first()));
    const auto ended = [](pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; };
    EXPECT_TRUE(waitUntil([&] { return std::any_of(helpers.begin(), helpers.end(), ended); }, 10000))
        << "the helper the open waited on was ended (and reaped)";
    waitFor(500);
    for (const QString &name : windowNames(first))
        EXPECT_FALSE(name.startsWith(QStringLiteral("held.png"))) << "the open was called off";
}

TEST_F(ProgramUnderX11, AQuitLeavesNeitherTheLockFileNorTheSocket)
{
    const QString home = shortHome();
    ProgramRun program({quadrants(QStringLiteral("quit.png"))}, {}, QStringLiteral("xcb"), home);
    ASSERT_FALSE(windowNamed(program, QStringLiteral("quit.png")).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return allExist(instanceFiles(home)); }, 15000));
    waitFor(500);
    ProgramRun::pressKeys(QStringLiteral("ctrl+q"));
    EXPECT_EQ(program.finish(), 0);
    EXPECT_TRUE(noneExists(instanceFiles(home))) << qPrintable(instanceFiles(home).join(QLatin1Char(' ')));
}

// A file manager's "Open in Kolvane" while the program runs: the folder and the two pictures,
// named relative to the folder the menu ran in, open in the running copy; the second start
// leaves once it was taken.
TEST_F(ProgramUnderX11, TheOpenServiceHandsItsFilesToTheRunningCopy)
{
    const QString home = homeWith({{QStringLiteral("LMStartWith"), QStringLiteral("ask")}});
    ProgramRun first({}, {}, QStringLiteral("xcb"), home);
    ASSERT_FALSE(windowNamed(first, QStringLiteral("Untitled")).isEmpty()) << "the welcome window";
    ASSERT_TRUE(waitUntil([&] { return allExist(instanceFiles(home)); }, 15000));
    tripFolder();
    quadrants(QStringLiteral("first.png"));
    quadrants(QStringLiteral("-second.png"));

    ProgramRun service({QStringLiteral("--service"), QStringLiteral("open"), QStringLiteral("--"), QStringLiteral("trip"),
                        QStringLiteral("first.png"), QStringLiteral("-second.png")},
                       folder, QStringLiteral("xcb"), home);
    EXPECT_EQ(service.finish(), 0) << "handed over";
    // The running copy's recent documents, as it stores them (the windows may be tabs of one).
    const QStringList wanted{folder + QStringLiteral("/trip/a.png"), folder + QStringLiteral("/first.png"),
                             folder + QStringLiteral("/-second.png")};
    QStringList recent;
    EXPECT_TRUE(waitUntil([&] {
        recent.clear();
        DefaultsStore stored(QStringLiteral("com.lowmarsh.kolvane"), home + QStringLiteral("/config/Kolvane"));
        if (const std::optional<PlistValue::Array> urls = stored.arrayValue(QStringLiteral("RecentDocuments")))
            for (const PlistValue &url : *urls)
                if (const std::optional<QString> text = url.toString())
                    recent << QUrl(*text).toLocalFile();
        return std::all_of(wanted.begin(), wanted.end(), [&](const QString &path) { return recent.contains(path); });
    }, 20000)) << qPrintable(recent.join(QLatin1Char('\n')));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

// "Preview in Kolvane" with nothing running: the program starts for it, runs no plan (no
// welcome window) and, with no preview panel yet, opens the files.
TEST_F(ProgramUnderX11, ThePreviewServiceShowsTheFileInThePanelWithoutTheStartPlan)
{
    const QString shown = quadrants(QStringLiteral("previewed.png"));
    ProgramRun program({QStringLiteral("--service"), QStringLiteral("preview"), QStringLiteral("--"), shown});
    const Found found = findQuadrants();
    EXPECT_GT(found.red.width(), 50) << "the picture shows in the panel";
    waitFor(1000);
    EXPECT_FALSE(program.windows().isEmpty());
    for (const QString &name : windowNames(program)) {
        EXPECT_FALSE(name.startsWith(QStringLiteral("Untitled"))) << "no welcome window";
        EXPECT_FALSE(name.startsWith(QStringLiteral("previewed.png"))) << "shown, not opened";
    }
}

// "Preview in Kolvane" starting the program: the panel stands beside the pointer where it was
// when the service started (below and right of it, flipped away from near edges), with and
// without a window manager, also once the thumbnail has come and the panel fitted itself to it
// (a window manager taking the new window in reports it at (0, 0) for a moment).
TEST_F(ProgramUnderX11, AColdPreviewStandsBesideThePointerWithAndWithoutAWindowManager)
{
    const QString shown = quadrants(QStringLiteral("cold-preview.png"));
    const QRectF screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint pointers[] = {{300, 200}, {int(screen.width()) - 200, 250}, {350, int(screen.height()) - 120},
                               {int(screen.width()) - 250, int(screen.height()) - 150}};
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "under openbox" : "without a window manager");
        QProcess openbox;
        if (windowManager) {
            openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            ASSERT_TRUE(openbox.waitForStarted(5000));
            ASSERT_TRUE(waitUntil([] {
                QProcess xprop;
                xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                xprop.waitForFinished(5000);
                return xprop.readAllStandardOutput().contains("window id");
            }, 10000)) << "openbox runs";
        }
        for (const QPoint pointer : pointers) {
            SCOPED_TRACE(testing::Message() << "pointer at " << pointer.x() << "," << pointer.y());
            ProgramRun::pointerTo(pointer);
            ProgramRun program({QStringLiteral("--service"), QStringLiteral("preview"), QStringLiteral("--"), shown});
            const QStringList windows = program.windows();
            ASSERT_EQ(windows.size(), 1) << "the panel";
            EXPECT_GT(findQuadrants().red.width(), 50) << "the thumbnail shows";
            waitFor(300);
            const QRect frame = ProgramRun::windowGeometry(windows.first());
            const QRect wanted = PreviewPanel::frameNearPoint(QSizeF(frame.size()), QPointF(pointer), screen);
            EXPECT_EQ(frame.topLeft(), wanted.topLeft());
        }
        if (windowManager) {
            openbox.terminate();
            openbox.waitForFinished(5000);
        }
    }
}

// A preview handed to a copy started moments before takes that start's Photos Library window
// back, its only window: the copy goes on and shows the panel instead of ending with the
// window.
TEST_F(ProgramUnderX11, APreviewJustAfterAPhotosStartShowsThePanelInThatCopy)
{
    const QString home = homeWith({{QStringLiteral("LMStartWith"), QStringLiteral("photos")}});
    ProgramRun first({}, {}, QStringLiteral("xcb"), home);
    ASSERT_TRUE(waitUntil([&] { return windowNames(first).join(QLatin1Char('\n')).contains(QStringLiteral("Photos Library")); }, 20000))
        << qPrintable(windowNames(first).join(QLatin1Char('\n')));
    ASSERT_TRUE(waitUntil([&] { return allExist(instanceFiles(home)); }, 15000));

    const QString shown = quadrants(QStringLiteral("after-photos.png"));
    ProgramRun second({QStringLiteral("--service"), QStringLiteral("preview"), QStringLiteral("--"), shown}, {},
                      QStringLiteral("xcb"), home);
    EXPECT_EQ(second.finish(), 0) << "handed over";
    EXPECT_GT(findQuadrants().red.width(), 50) << "the panel shows the picture";
    waitFor(500);
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

// A service without what it needs: its error in an alert; after OK the program started for it
// ends by itself.
TEST_F(ProgramUnderX11, AServiceErrorShowsItsAlertAndThenTheProgramEnds)
{
    ProgramRun program({QStringLiteral("--service"), QStringLiteral("open"), QStringLiteral("--"), folder + QStringLiteral("/gone.png")});
    const QStringList windows = program.windows();
    ASSERT_EQ(windows.size(), 1) << "the alert";
    waitFor(500);
    ProgramRun::focus(windows.first());
    if (!qgetenv("KOLVANE_SCREENSHOTS").isEmpty()) {
        const QRect frame = ProgramRun::windowGeometry(windows.first());
        ProgramRun::grabRoot().copy(frame).save(QString::fromLocal8Bit(qgetenv("KOLVANE_SCREENSHOTS"))
                                                + QStringLiteral("/service-error.png"));
    }
    ProgramRun::pressKeys(QStringLiteral("Return"));
    EXPECT_EQ(program.finish(), 0);
}

// Holds a PNG (red, 30 × 20) and a TIFF (blue, 50 × 40) of one picture on the clipboard for
// another process, until the stop file named by KOLVANE_TEST_CLIPBOARD_HOLDER appears.
TEST(ServiceClipboardHolder, OffersPNGAndTIFF)
{
    const QString stopFile = qEnvironmentVariable("KOLVANE_TEST_CLIPBOARD_HOLDER");
    if (stopFile.isEmpty())
        GTEST_SKIP() << "run by a test as a helper";
    auto encodedAs = [](const QImage &image, const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), encodedAs(TestImages::filled(300, 200, QColor(255, 0, 0)), "PNG"));
    data->setData(QStringLiteral("image/tiff"), encodedAs(TestImages::filled(500, 400, QColor(0, 0, 255)), "TIFF"));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    std::printf("ready\n");
    std::fflush(stdout);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(stopFile); }, 60000));
}

// "New Kolvane Picture from Clipboard" with another program's picture on the clipboard as PNG
// and TIFF: the new picture is the PNG's.
TEST_F(ProgramUnderX11, TheClipboardServiceMakesANewPictureFromThePNG)
{
    const QString stopFile = folder + QStringLiteral("/stop");
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOLVANE_TEST_CLIPBOARD_HOLDER"), stopFile);
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ServiceClipboardHolder.OffersPNGAndTIFF")});
    ASSERT_TRUE(waitUntil([&] { return holder.readAllStandardOutput().contains("ready") || holder.state() == QProcess::NotRunning; }, 60000));

    ProgramRun program({QStringLiteral("--service"), QStringLiteral("new-from-image")});
    EXPECT_FALSE(windowNamed(program, QStringLiteral("Untitled")).isEmpty());
    bool red = false;
    bool blue = false;
    waitUntil([&] {
        const QImage root = ProgramRun::grabRoot();
        red = blue = false;
        for (int y = 0; y < root.height(); y += 4)
            for (int x = 0; x < root.width(); x += 4) {
                const QRgb p = root.pixel(x, y);
                red = red || (qRed(p) > 230 && qGreen(p) < 25 && qBlue(p) < 25);
                blue = blue || (qRed(p) < 25 && qGreen(p) < 25 && qBlue(p) > 230);
            }
        return red;
    }, 15000);
    EXPECT_TRUE(red) << "the PNG's picture shows";
    EXPECT_FALSE(blue) << "not the TIFF's";

    QFile stop(stopFile);
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();
    EXPECT_TRUE(waitUntil([&] { return holder.state() == QProcess::NotRunning; }, 60000));
}

} // namespace
