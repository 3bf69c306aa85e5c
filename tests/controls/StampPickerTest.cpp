/*
 * Checks the stamp picker and the button that opens it in a popover. The first two tests put a
 * picker straight into a window and look at its layout, its reaction to stamps added to the store,
 * and the colours it draws. The last goes the whole way by mouse, from the button through its
 * popover to a cell and into the settings. Picker and button work on the fixture's stamp store,
 * which therefore has to outlive them.
 */
#include "controls/StampButton.h"
#include "controls/StampPicker.h"

#include "ControlsFixture.h"
#include "controls/Popover.h"
#include "controls/StampCell.h"
#include "objects/PresetStamp.h"
#include "objects/StampStore.h"
#include "panels/palette/Palette.h"
#include "support/TestImages.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class StampFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        stamps = std::make_unique<StampStore>(TestImages::freshFolder(QStringLiteral("stamps")));
        settings->setStamp(art(allCases<PresetStamp>().first()));
        settings->setTool(Tool::brush);
    }
    void TearDown() override
    {
        // The base goes first because the widgets it tears down may still refer to the store.
        ControlsFixture::TearDown();
        stamps.reset();
    }
    // `count` outline stamps of their own, each a little different.
    void addStamps(int count)
    {
        // m_added runs on across calls, so adding 9 and then 16 gives stamps 0 to 24, with aspects
        // from 1.01 to 1.25.
        for (int i = 0; i < count; ++i, ++m_added) {
            // The art wraps after the 36 presets: stamp 36 repeats the art of stamp 0, but at
            // aspect 1.37 instead of 1.01.
            StampArt a = art(allCases<PresetStamp>()[m_added % 36]);
            a.aspect = 1 + (m_added + 1) / 100.0;
            ASSERT_TRUE(stamps->add(a));
        }
    }

    std::unique_ptr<StampStore> stamps;

private:
    int m_added = 0;
};

TEST_F(StampFixture, MyStampsShowsTheHintOrAScrollAreaOfUpToThreeRows)
{
    struct Case {
        qsizetype count;
        int height;
    };
    // Rows hold eight cells and take 38 each: 9 stamps need two rows, so 76. From 25 stamps the
    // height is expected to stay at 116, where four full rows would take 152.
    const Case heights[] = {{1, 38}, {8, 38}, {9, 76}, {16, 76}, {17, 114}, {24, 114}, {25, 116}, {60, 116}};
    for (const Case &c : heights)
        EXPECT_EQ(StampPicker::customAreaHeight(c.count), c.height) << c.count;

    auto *picker = new StampPicker(*settings, *stamps, {});
    showInWindow(picker);
    EXPECT_FALSE(picker->customArea());
    EXPECT_TRUE(picker->hint()->isVisible());
    EXPECT_EQ(picker->presetCells().size(), 36);
    EXPECT_EQ(picker->width(), 324);
    for (QPushButton *button : {picker->saveShapeButton(), picker->savePictureButton(), picker->importButton()})
        EXPECT_TRUE(button->isEnabled());

    // The picker is already on screen, so it has to follow the store and swap the hint for the
    // area by itself.
    addStamps(9);
    ASSERT_TRUE(picker->customArea());
    EXPECT_FALSE(picker->hint()->isVisible());
    EXPECT_EQ(picker->customArea()->height(), 76);
    EXPECT_EQ(picker->customCells().size(), 9);
    addStamps(16);  // 25 now: the fourth row scrolls
    QApplication::processEvents();
    EXPECT_EQ(picker->customArea()->height(), 116);
    EXPECT_TRUE(waitUntil([&] { return picker->indicator()->maximum() > 0; }, 1000));
    // Eight columns still fit beside the indicator, which lies over them.
    EXPECT_EQ(picker->customArea()->viewport()->width(), 300);
    EXPECT_EQ(picker->customCells().first()->toolTip(), QStringLiteral("Right-click to remove"));
}

TEST_F(StampFixture, TheCurrentStampsCellIsAccentOnTheHighlightedCard)
{
    const PresetStamp chosen = allCases<PresetStamp>()[3];
    settings->setStamp(art(chosen));
    auto *picker = new StampPicker(*settings, *stamps, {});
    showInWindow(picker);
    const QColor accent = Palette::accent.resolve(picker->palette());
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        // Cell 4 is the counterpart: rendered the same way but not chosen.
        for (int i : {3, 4}) {
            StampCell *cell = picker->presetCells()[i];
            EXPECT_EQ(cell->isCurrent(), i == 3);
            EXPECT_EQ(cell->toolTip(), title(allCases<PresetStamp>()[i]));
            const QImage image = WidgetGrab::render(*cell, ratio);
            // The outline of the card at its top edge, and the darkest ink of the art.
            const QColor edge = TestImages::pixel(image, int(17 * ratio), 0);
            QColor ink = Qt::white;
            // 765 is the largest possible sum of three channel differences.
            int best = 255 * 3;
            // Starts five points in, so that the accent outline of the card itself cannot pass for
            // ink.
            for (int y = int(5 * ratio); y < int(29 * ratio); ++y)
                for (int x = int(5 * ratio); x < int(29 * ratio); ++x) {
                    const QColor c = TestImages::pixel(image, x, y);
                    // Translucent pixels get 999, above the starting 765, so blended edges never
                    // count. An opaque pixel off by 3, 4 and 2 scores 9 and passes the limit of
                    // 12.
                    const int distance = c.alpha() < 250 ? 999 : std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) + std::abs(c.blue() - accent.blue());
                    if (distance < best) {
                        best = distance;
                        ink = c;
                    }
                }
            if (i == 3) {
                EXPECT_EQ(edge, accent);
                EXPECT_LT(best, 12) << "art drawn in the accent";
            } else {
                EXPECT_EQ(edge, Palette::border.resolve(picker->palette()));
                EXPECT_GT(best, 60) << "no accent in an unchosen cell";
            }
        }
    }
}

TEST_F(StampFixture, PickingAPresetSetsItClosesThePopoverAndChangesTheButton)
{
    auto *button = new StampButton(*settings, *stamps);
    showInWindow(button);
    button->repaint();
    const QImage before = button->shownImage();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->popover());
    auto *picker = qobject_cast<StampPicker *>(button->popover()->content());
    ASSERT_TRUE(picker);
    // Turns null only once the popover is destroyed, so the wait below proves more than hiding.
    QPointer<Popover> open = button->popover();
    QTest::mouseClick(picker->presetCells()[10], Qt::LeftButton);
    EXPECT_EQ(settings->stamp(), art(allCases<PresetStamp>()[10]));
    EXPECT_EQ(settings->tool(), Tool::brush) << "picking leaves the tool";
    ASSERT_TRUE(waitUntil([&] { return !open; }));
    EXPECT_FALSE(button->popover());
    button->repaint();
    EXPECT_NE(button->shownImage(), before);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Choose a stamp, or make your own"));
}

} // namespace
