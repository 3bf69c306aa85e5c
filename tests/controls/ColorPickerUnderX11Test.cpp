// The screen sampler and stacked popovers for real, on an X server (ctest runs each on an Xvfb
// of its own).
#include "controls/LMColorPicker.h"

#include "controls/ColorChip.h"
#include "controls/LookButton.h"
#include "controls/LookCard.h"
#include "controls/Popover.h"
#include "controls/StampButton.h"
#include "controls/StampCell.h"
#include "controls/StampPicker.h"
#include "objects/PresetStamp.h"
#include "objects/StampStore.h"
#include "support/TestImages.h"

#include "ControlsFixture.h"
#include "objects/ColorString.h"
#include "platform/sampler/SamplerOverlay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace {

// Sets up a picker whose colour starts as white and a separate plain blue window, so that a click
// through the sampler has a known colour to land on. White and the target's #3366CC differ, which
// lets a test tell a pick from a cancel.
class PickerUnderX11 : public ControlsFixture {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before anything is built. GoogleTest still calls TearDown
        // afterwards, which then resets null pointers, and that does nothing.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        ControlsFixture::SetUp();
        settings->setPrimary(Qt::white);
        target.setAutoFillBackground(true);
        QPalette blue;
        blue.setColor(QPalette::Window, QColor(0x33, 0x66, 0xCC));
        target.setPalette(blue);
        // showInWindow puts the picker's window at (200, 150), 500 pixels left of here. The tests
        // aim at points inside this rectangle, so it has to stay uncovered.
        target.setGeometry(700, 200, 300, 200);
        target.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
        // The layout in showInWindow takes the picker over, so this pointer is valid until
        // TearDown deletes the window.
        picker = new LMColorPicker(*settings, ColorTarget::left);
        showInWindow(picker);
        QTest::qWait(200);  // the X server has drawn both
    }
    // Clicks the eyedropper and returns the sampler once it is the active popup, or null when it
    // does not come in time. The wait's own result is dropped because the cast after it tells the
    // same, so callers must assert the pointer before using it.
    SamplerOverlay *openSampler()
    {
        QTest::mouseClick(picker->eyedropperButton(), Qt::LeftButton);
        waitUntil([] { return dynamic_cast<SamplerOverlay *>(QApplication::activePopupWidget()) != nullptr; });
        auto *overlay = dynamic_cast<SamplerOverlay *>(QApplication::activePopupWidget());
        if (overlay)
            (void)QTest::qWaitForWindowExposed(overlay);
        return overlay;
    }

    QWidget target;
    LMColorPicker *picker = nullptr;
};

TEST_F(PickerUnderX11, AClickOnAWindowShowingAColourPicksIt)
{
    SamplerOverlay *overlay = openSampler();
    ASSERT_TRUE(overlay);
    // (150, 100) is the centre of the 300 by 200 window. The overlay gets the click, not the
    // window beneath, so the point goes to screen coordinates and then into the overlay's own.
    const QPoint onTarget = target.mapToGlobal(QPoint(150, 100));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->mapFromGlobal(onTarget));
    ASSERT_TRUE(waitUntil([&] { return picker->hex() == QLatin1String("#3366CC"); }));
    EXPECT_EQ(hexString(settings->primary()), QStringLiteral("#3366CC"));
}

TEST_F(PickerUnderX11, EscapeChangesNothing)
{
    SamplerOverlay *overlay = openSampler();
    ASSERT_TRUE(overlay);
    QTest::keyClick(overlay, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(picker->hex(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(settings->primary(), QColor(Qt::white));
}

// Pop-ups inside pop-ups as a window system stacks them (the offscreen platform moves the
// activation to the main window when one closes, and Qt then closes them all).
class LookUnderX11 : public ControlsFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        ControlsFixture::SetUp();
    }
};

TEST_F(LookUnderX11, TheBackChipsPickerStacksOverTheCardAndLeavesItOpen)
{
    settings->setTool(Tool::rectangle);
    auto *button = new LookButton(*settings);
    showInWindow(button);
    window->move(300, 60);
    QTest::mouseClick(button, Qt::LeftButton);
    // A QPointer turns null when its object is deleted, so the test can tell a popover that is
    // gone from one that is still there.
    QPointer<Popover> look = button->popover();
    ASSERT_TRUE(look);
    auto *card = qobject_cast<LookCard *>(look->content());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->backChip()->toolTip(), QStringLiteral("Back fill color. Ctrl-click a color coin to choose it, too."));
    card->backChip()->togglePicker();
    QPointer<Popover> inner = card->backChip()->popover();
    ASSERT_TRUE(inner);
    EXPECT_EQ(QApplication::activePopupWidget(), inner.data());
    QTest::keyClick(inner, Qt::Key_Escape);
    // Met once the inner popover has been deleted, not just hidden. The outer one must then still
    // exist, be visible and be the active popup again.
    ASSERT_TRUE(waitUntil([&] { return !inner; }));
    EXPECT_TRUE(look);
    EXPECT_TRUE(look->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), look.data());
}

} // namespace

namespace {

// The overlay as the user sees it, the magnifier over the blue window.
TEST_F(PickerUnderX11, TheOverlayOnScreen)
{
    SamplerOverlay *overlay = openSampler();
    ASSERT_TRUE(overlay);
    const QPoint onTarget = target.mapToGlobal(QPoint(20, 20));
    // Built by hand with no button held, so the overlay sees a plain hover over the blue window,
    // 20 pixels in from its corner. sendEvent delivers it before returning.
    QMouseEvent move(QEvent::MouseMove, QPointF(overlay->mapFromGlobal(onTarget)), QPointF(onTarget), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &move);
    QApplication::processEvents();
    // Without the variable no picture is saved, and the run just exercises opening, hovering and
    // closing.
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    if (!folder.isEmpty())
        overlay->grab().save(folder + QStringLiteral("/sampler-overlay@1x.png"));
    QTest::keyClick(overlay, Qt::Key_Escape);
}

} // namespace

namespace {

// A pop-up menu over the stamp popover, as a window system stacks them.
class StampsUnderX11 : public ControlsFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        ControlsFixture::SetUp();
        stamps = std::make_unique<StampStore>(TestImages::freshFolder(QStringLiteral("stamps")));
    }
    void TearDown() override
    {
        // The base class goes first: it closes popups and deletes the window, so the button and
        // its picker, which were given the stamp store, are gone before the store is.
        ControlsFixture::TearDown();
        stamps.reset();
    }

    std::unique_ptr<StampStore> stamps;
};

TEST_F(StampsUnderX11, RemoveStampTakesACustomStampAwayWithThePopoverOpen)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stamps->add(art(allCases<PresetStamp>()[i])));
    auto *button = new StampButton(*settings, *stamps);
    showInWindow(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->popover());
    auto *picker = qobject_cast<StampPicker *>(button->popover()->content());
    ASSERT_EQ(picker->customCells().size(), 3);
    // The middle one of three, so removing the first or the last instead would leave its art
    // behind and fail the comparison below.
    StampCell *second = picker->customCells()[1];
    const StampArt removed = second->art();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(17, 17), second->mapToGlobal(QPoint(17, 17)));
    QApplication::sendEvent(second, &menuEvent);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Remove Stamp"));
    // Triggering an action from code does not close its menu, so the close is a separate step.
    menu->actions().first()->trigger();
    menu->close();
    QApplication::processEvents();
    // Three less one, in the store and in the picker, which stays open and so has to follow the
    // store.
    EXPECT_EQ(stamps->customs().size(), 2);
    EXPECT_EQ(picker->customCells().size(), 2);
    for (StampCell *cell : picker->customCells())
        EXPECT_NE(cell->art(), removed);
    EXPECT_TRUE(button->popover());
}

} // namespace
