/*
 * Checks the small helpers around videos: the two texts made from a time, the test of whether a
 * URL names a video, and the setting that includes videos. The first two are plain functions run
 * over tables of cases. The last reads a store shared by the whole process, so its test saves the
 * value it finds and puts it back at the end.
 */
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "support/TestImages.h"
#include "viewer/VideoFiles.h"
#include "files/VideoTimeText.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>
#include <thread>

TEST(VideoTimeText, WholeSecondsWithHoursFromAnHourOn)
{
    struct Case {
        double seconds;
        const char *duration;
        const char *frameTime;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Seconds are cut off, not rounded: 3599.99 stays 59:59 and does not become an hour. From 3600
    // on the hours appear and the minutes get two digits, so 3661 gives 1:01:01. Negative,
    // infinite and undefined times all read as zero.
    const QList<Case> cases{
        {0, "0:00", "0m00s"},
        {59.9, "0:59", "0m59s"},
        {75, "1:15", "1m15s"},
        {3.4, "0:03", "0m03s"},
        {3599.99, "59:59", "59m59s"},
        {3600, "1:00:00", "1h00m00s"},
        {3661, "1:01:01", "1h01m01s"},
        {36000, "10:00:00", "10h00m00s"},
        {360000, "100:00:00", "100h00m00s"},
        {-0.5, "0:00", "0m00s"},
        {-3600, "0:00", "0m00s"},
        {nan, "0:00", "0m00s"},
        {infinity, "0:00", "0m00s"},
        {-infinity, "0:00", "0m00s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationText(c.seconds), QString::fromLatin1(c.duration));
        EXPECT_EQ(frameTimeText(c.seconds), QString::fromLatin1(c.frameTime));
    }
    // Absurd lengths still give a text, not an overflow.
    EXPECT_FALSE(durationText(1e300).isEmpty());
}

// Only the extension of a local file counts, in either case. A missing .mp4 is a video and so is a
// .mov holding plain text. A photo URL is not one, even if its id or album ends like a movie's
// name.
TEST(VideoFiles, AVideoIsKnownByItsName)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("videos"));
    QFile real(folder + QStringLiteral("/real.mov"));
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write("not checked");
    real.close();
    struct Case {
        const char *name;
        QUrl url;
        bool video;
    };
    const QList<Case> cases{
        {"a missing file named .mp4", QUrl::fromLocalFile(folder + QStringLiteral("/missing.mp4")), true},
        {"a movie file", QUrl::fromLocalFile(folder + QStringLiteral("/real.mov")), true},
        {"upper-case extension", QUrl::fromLocalFile(folder + QStringLiteral("/CLIP.MKV")), true},
        {"a picture", QUrl::fromLocalFile(folder + QStringLiteral("/photo.png")), false},
        {"no extension", QUrl::fromLocalFile(folder + QStringLiteral("/movie")), false},
        {"sound only", QUrl::fromLocalFile(folder + QStringLiteral("/song.mp3")), false},
        {"a photo URL", PhotoRef{QStringLiteral("clip.mp4"), QStringLiteral("all")}.url(), false},
        {"a photo URL whose album looks like a movie", PhotoRef{QStringLiteral("x"), QStringLiteral("y.mov")}.url(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isVideo(c.url), c.video);
    }
}

// Read straight from the settings' store, from any thread: a Boolean as it is, anything else
// (or nothing) true.
TEST(VideoFiles, IncludeVideosSettingReadsTheStoreFromAnyThread)
{
    DefaultsStore *store = ToolSettings::sharedDefaults();
    const QString key = QStringLiteral("LMIncludeVideos");
    // Empty when the key was not set, in which case the end of the test removes the key instead of
    // writing a value.
    const auto before = store->value(key);
    struct Case {
        const char *name;
        std::optional<PlistValue> stored;
        bool expected;
    };
    // Only a stored Boolean false turns videos off. The number 0 and the text NO look like a no
    // but are of other types, so they count as true.
    const QList<Case> cases{
        {"absent", std::nullopt, true},
        {"a text", PlistValue(QStringLiteral("NO")), true},
        {"a number", PlistValue(std::int64_t(0)), true},
        {"false", PlistValue(false), false},
        {"true", PlistValue(true), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            ASSERT_TRUE(store->setValue(key, *c.stored).has_value());
        else
            ASSERT_TRUE(store->remove(key).has_value());
        EXPECT_EQ(includeVideosSetting(), c.expected);
        // Starts as the opposite of what is expected, so a worker that set nothing would fail the
        // check.
        bool onWorker = !c.expected;
        std::thread worker([&] { onWorker = includeVideosSetting(); });
        // Joined before the result is read, so the two threads never touch it at the same time.
        worker.join();
        EXPECT_EQ(onWorker, c.expected);
    }
    // The settings object reads the same key.
    ASSERT_TRUE(store->setValue(key, PlistValue(false)).has_value());
    EXPECT_EQ(store, ToolSettings::shared()->defaults());
    if (before)
        (void)store->setValue(key, *before);
    else
        (void)store->remove(key);
}
