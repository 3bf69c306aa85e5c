// A video handed to the running copy of the program, by a second start and by the preview
// service: the running copy starts measuring it and making its poster as soon as the message
// is in, shows the poster, and its player takes over with the video's first frame and plays on.
#include "ProgramRun.h"

#include "platform/DefaultsStore.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUuid>

namespace {

using VideoFixtures::Clip;

// The clip's frame shown at the middle of one of the program's windows but the welcome
// window, or -1.
int frameOnScreen(ProgramRun &program)
{
    const QImage root = ProgramRun::grabRoot();
    for (const QString &window : program.windows(2000)) {
        if (ProgramRun::windowName(window).startsWith(QLatin1String("Untitled")))
            continue;
        const QRect frame = ProgramRun::windowGeometry(window);
        const QRect middle(frame.center() - QPoint(12, 12), QSize(24, 24));
        if (const int number = VideoFixtures::frameNumber(root.copy(middle)); number >= 0)
            return number;
    }
    return -1;
}

// The time a start-up mark was written at, from the marks in `log`; negative when it was not.
double markAt(const QString &log, const QString &what)
{
    for (const QString &line : log.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("kolvane start")) && line.endsWith(what))
            return line.section(QLatin1Char(' '), 2, 2, QString::SectionSkipEmpty).toDouble();
    return -1;
}

class VideoHandOffUnderX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
    }
};

TEST_F(VideoHandOffUnderX11, TheRunningCopyShowsThePosterAtOnceAndThenPlays)
{
    const struct {
        const char *name;
        bool preview;
    } cases[] = {{"a second start", false}, {"the preview service", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A home whose path leaves room for the instance socket's name, with the welcome window
        // at start and videos playing as they open.
        const QString home = TestImages::freshFolder(QStringLiteral("h") + QUuid::createUuid().toString(QUuid::Id128).left(8));
        {
            DefaultsStore store(QStringLiteral("com.lowmarsh.kolvane"), home + QStringLiteral("/config/Kolvane"));
            (void)store.setValue(QStringLiteral("LMStartWith"), PlistValue(QStringLiteral("ask")));
            (void)store.setValue(QStringLiteral("LMAutoPlayVideos"), PlistValue(true));
            (void)store.setValue(QStringLiteral("LMAutoPlayMuted"), PlistValue(true));
            ASSERT_TRUE(store.flush());
        }
        QProcessEnvironment marks;
        marks.insert(QStringLiteral("KOLVANE_STARTUP_MARKS"), QStringLiteral("1"));
        ProgramRun first({}, {}, QStringLiteral("xcb"), home, marks);
        ASSERT_FALSE(first.windows().isEmpty()) << "the welcome window";
        const QString socket = home + QStringLiteral("/runtime/Kolvane/com.lowmarsh.kolvane.openPicture");
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 15000));

        const QString video = home + QStringLiteral("/handed.mp4");
        ASSERT_TRUE(QFile::copy(VideoFixtures::path(Clip::minuteMp4), video));
        const QStringList arguments = c.preview ? QStringList{QStringLiteral("--service"), QStringLiteral("preview"),
                                                              QStringLiteral("--"), video}
                                                : QStringList{video};
        ProgramRun second(arguments, {}, QStringLiteral("xcb"), home);
        EXPECT_EQ(second.finish(), 0) << "handed over";

        // Five frames a second, each of its own grey.
        int shown = -1;
        EXPECT_TRUE(waitUntil([&] { return (shown = frameOnScreen(first)) >= 0; }, 10000)) << "the video shows";
        if (const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS"); !folder.isEmpty())
            ProgramRun::grabRoot().save(folder + (c.preview ? QStringLiteral("/video-previewed-in-running-copy.png")
                                                            : QStringLiteral("/video-handed-to-running-copy.png")));
        EXPECT_TRUE(waitUntil([&] {
            const int now = frameOnScreen(first);
            return now >= 0 && now != shown;
        }, 5000)) << "and plays on";

        QString log;
        waitUntil([&] {
            log += QString::fromLocal8Bit(first.process().readAllStandardError());
            return markAt(log, QStringLiteral("first video frame painted")) >= 0;
        }, 10000);
        // The open or the panel took what the message started, and the poster was there before
        // the player's first frame.
        const double taken = markAt(log, QStringLiteral("first video taken from its prefetch"));
        EXPECT_GE(taken, 0) << qPrintable(log);
        EXPECT_LT(taken, markAt(log, QStringLiteral("first video frame painted"))) << qPrintable(log);
    }
}

} // namespace
