/*
 * Checks the pill that shows the status's note over a host window: how long it stays, how it
 * fades, where it sits, how a long note is shortened and which colours it paints. Each test makes
 * the pill through the fixture, sets notes on the host's status and reads the pill's text, opacity
 * and visibility back. The timing tests run on the real clock, so they take seconds and compare
 * against times measured on the way.
 */
#include "panels/ViewerPill.h"

#include "RevealHost.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PillFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<RevealHost>(QSize(800, 500));
        host->showActive();
    }
    void TearDown() override
    {
        // The pill was given the host and its status, so it goes before them. A host deleted first
        // would take a child widget with it and leave this pointer dangling.
        pill.reset();
        host.reset();
    }
    void make()
    {
        pill.reset(new ViewerPill(host->status(), host.get()));
    }
    void note(const QString &text) { host->status().setNote(text); }

    std::unique_ptr<RevealHost> host;
    std::unique_ptr<ViewerPill> pill;
};

TEST_F(PillFixture, ItStaysUntilTwoAndAHalfSecondsAfterTheLatestOfThreeNotes)
{
    make();
    QElapsedTimer clock;
    clock.start();
    note(QStringLiteral("one"));
    waitFor(1000);
    note(QStringLiteral("two"));
    waitFor(1000);
    note(QStringLiteral("three"));
    // Later times count from here, so slow waits above don't shift the checks. If the third note
    // lands at 2000 ms, the next wait runs to 4350 ms: past the first two notes' limits, 150 ms
    // short of the third's.
    const qint64 third = clock.elapsed();
    // The checks of the first two notes (at 2.5 and 3.5 s) find newer ones and do nothing.
    waitFor(int(third + 2350 - clock.elapsed()));
    EXPECT_TRUE(pill->isVisible());
    EXPECT_TRUE(pill->isShown());
    EXPECT_FALSE(pill->isFading());
    EXPECT_EQ(pill->opacity(), 1);
    EXPECT_EQ(pill->shownText(), QStringLiteral("three"));
    ASSERT_TRUE(waitUntil([&] { return pill->isFading(); }, 1000));
    // Only a lower bound, since a busy machine may fade late; an earlier fade would mean that an
    // older note's check acted on the newer one.
    EXPECT_GE(clock.elapsed() - third, 2500);
    EXPECT_TRUE(pill->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !pill->isVisible(); }, 1000));
}

TEST_F(PillFixture, TheSameTextAgainRestartsTheWait)
{
    make();
    note(QStringLiteral("This is the last picture"));
    // The pill is still up at 1.5 s when the equal text arrives. If equal notes were dropped, the
    // fade would begin at 2.5 s and the checks at 3.3 s would fail.
    waitFor(1500);
    note(QStringLiteral("This is the last picture"));
    waitFor(1800);  // 3.3 s after the first, 1.8 s after the second
    EXPECT_TRUE(pill->isShown());
    EXPECT_FALSE(pill->isFading());
    ASSERT_TRUE(waitUntil([&] { return !pill->isVisible(); }, 2000));
}

TEST_F(PillFixture, NoneHidesAtOnceAndALaterNoteShowsItAgain)
{
    make();
    note(QStringLiteral("Saved to My Stamps"));
    EXPECT_TRUE(pill->isVisible());
    // No wait follows, so the pill has to go within this call instead of fading.
    host->status().setNote(std::nullopt);
    EXPECT_FALSE(pill->isVisible());
    EXPECT_FALSE(pill->isFading());
    note(QStringLiteral("again"));
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->opacity(), 1);
}

TEST_F(PillFixture, ANoteSetBeforeThePillIsMadeShows)
{
    // No pill exists to hear this note, so it has to read the status's present note when it is
    // made.
    note(QStringLiteral("This is the first picture"));
    make();
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->shownText(), QStringLiteral("This is the first picture"));
}

TEST_F(PillFixture, ANoteDuringTheFadeShowsFullyAtOnce)
{
    make();
    note(QStringLiteral("one"));
    // Below 0.9 the fade has really moved, so the full opacity expected after the next note can
    // only come from a reset.
    ASSERT_TRUE(waitUntil([&] { return pill->isFading() && pill->opacity() < 0.9; }, 4000));
    note(QStringLiteral("two"));
    EXPECT_FALSE(pill->isFading());
    EXPECT_EQ(pill->opacity(), 1);
    EXPECT_TRUE(pill->isVisible());
    waitFor(400);  // the fade's end, had it gone on
    EXPECT_TRUE(pill->isVisible());
}

TEST_F(PillFixture, ItSitsBottomCentredAndALongNoteKeepsBothEnds)
{
    make();
    note(QStringLiteral("c.png · 3 of 12"));
    // QRect::bottom() is the last row inside, hence the one added: the lower edge is at 476 of
    // 500.
    EXPECT_EQ(pill->geometry().bottom() + 1, 500 - 24);
    EXPECT_LE(std::abs(pill->geometry().center().x() - 400), 1);
    EXPECT_EQ(pill->shownText(), QStringLiteral("c.png · 3 of 12"));

    host->resize(110, 500);
    QCoreApplication::processEvents();
    EXPECT_LE(pill->width(), 110 - 40);
    const QString shown = pill->shownText();
    // U+2026 is the ellipsis. With the start and the "12" both kept, the cut falls between them.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("c"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("12"))) << shown.toStdString();
}

TEST_F(PillFixture, AClickAtItsCentreReachesTheCanvas)
{
    make();
    note(QStringLiteral("This is the last picture"));
    ASSERT_TRUE(pill->isVisible());
    QWidget *under = QApplication::widgetAt(pill->mapToGlobal(pill->rect().center()));
    ASSERT_TRUE(under);
    EXPECT_NE(under, pill.get());
    EXPECT_TRUE(under == &host->scroll() || host->scroll().isAncestorOf(under)) << under->metaObject()->className();
}

TEST_F(PillFixture, APaletteSwitchRepaintsTheSamePill)
{
    make();
    note(QStringLiteral("x"));
    const QPoint inside(4, pill->height() / 2);
    {
        TestPalettes::ScopedAppPalette light(TestPalettes::light());
        EXPECT_EQ(TestImages::pixel(WidgetGrab::render(*pill, 1), inside.x(), inside.y()), QColor(0xFF, 0xFD, 0xF8));
    }
    {
        TestPalettes::ScopedAppPalette dark(TestPalettes::dark());
        // The image has ratio times as many pixels each way, so the point scales with it: x = 4 is
        // read at pixel 8 when the ratio is 2.
        for (const double ratio : {1.0, 2.0}) {
            const QImage image = WidgetGrab::render(*pill, ratio);
            EXPECT_EQ(TestImages::pixel(image, int(inside.x() * ratio), int(inside.y() * ratio)), QColor(0x2D, 0x33, 0x3D));
        }
    }
}

} // namespace
