/*
 * Checks the deck of tool buttons with its options row: grouping and sizes, tips, which button is
 * lit, and keyboard focus. Every test starts with a deck shown over the settings of the base
 * fixture. The tests drive it from both ends, by clicking buttons and by changing settings
 * directly, since the deck must follow either. The last test only draws rows for screenshots and
 * builds decks of its own.
 */
#include "controls/ToolDeck.h"

#include "ControlsFixture.h"
#include "controls/FontControls.h"
#include "controls/ToolOptions.h"
#include "objects/StampStore.h"
#include "panels/smallviews/CoinButton.h"
#include "panels/palette/Palette.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

class DeckFixture : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        stamps = std::make_unique<StampStore>(TestImages::freshFolder(QStringLiteral("deck-stamps")));
        deck = new ToolDeck(*settings, *stamps);
        showInWindow(deck);
    }
    void TearDown() override
    {
        // The deck was built on the store, so the store goes last.
        ControlsFixture::TearDown();
        stamps.reset();
    }
    // Lists all selected buttons, so comparing with a one-tool list also proves that no other
    // button is lit.
    QList<Tool> lit() const
    {
        QList<Tool> tools;
        for (Tool tool : allCases<Tool>())
            if (deck->button(tool)->isSelected())
                tools << tool;
        return tools;
    }

    std::unique_ptr<StampStore> stamps;
    ToolDeck *deck = nullptr;
};

// The gap check adds 1 because QRect::right() is the last column inside the rectangle, not the
// first one past it.
TEST_F(DeckFixture, TheFiveCapsulesHoldEveryToolOnceInTheirOrder)
{
    using T = Tool;
    const QList<QList<Tool>> expected = {
        {T::rectSelect, T::ellipseSelect, T::lasso, T::magicWand, T::move, T::crop},
        {T::pencil, T::brush, T::highlighter, T::spray, T::fill, T::eraser, T::blur, T::cutout},
        {T::line, T::arrow, T::rectangle, T::roundedRect, T::ellipse},
        {T::text, T::bubble, T::marker, T::stamp, T::loupe, T::redact},
        {T::eyedropper, T::zoom, T::hand},
    };
    EXPECT_EQ(ToolDeck::groups(), expected);
    ASSERT_EQ(deck->capsules().size(), 5);
    int widest = 0;
    for (int g = 0; g < 5; ++g) {
        QWidget *capsule = deck->capsules()[g];
        EXPECT_EQ(capsule->height(), 38) << g;
        // Buttons of 32 at a spacing of 2 inside a margin of 3.
        const int n = int(expected[g].size());
        // Eight tools give 3 + 256 + 14 + 3 = 276, the widest; three give 106.
        EXPECT_EQ(capsule->width(), 3 + n * 32 + (n - 1) * 2 + 3) << g;
        widest = std::max(widest, capsule->width());
        for (Tool tool : expected[g])
            EXPECT_EQ(deck->button(tool)->parentWidget(), capsule) << rawValue(tool).toStdString();
    }
    EXPECT_EQ(deck->capsules()[1]->width(), widest);
    // Left to right, nine points apart.
    for (int g = 1; g < 5; ++g)
        EXPECT_EQ(deck->capsules()[g]->x(), deck->capsules()[g - 1]->geometry().right() + 1 + 9);
}

TEST_F(DeckFixture, ToolTipsGiveTheTitleAndTheKeyInCapitals)
{
    const struct {
        Tool tool;
        const char *tip;
    } cases[] = {{Tool::rectSelect, "Rectangle Select (M)"}, {Tool::blur, "Blur (5)"},
                 {Tool::stamp, "Stamp (4)"},                 {Tool::loupe, "Magnifier (2)"},
                 {Tool::pencil, "Pencil (P)"},               {Tool::eyedropper, "Color Picker (I)"}};
    // Tips carry the shown title, which can differ from the enumerator: loupe reads Magnifier and
    // eyedropper reads Color Picker.
    for (const auto &c : cases) {
        EXPECT_EQ(deck->button(c.tool)->toolTip(), QString::fromLatin1(c.tip));
        EXPECT_EQ(deck->button(c.tool)->symbol(), symbol(c.tool));
        EXPECT_EQ(deck->button(c.tool)->coinSize(), 32);
    }
}

TEST_F(DeckFixture, TheLitButtonFollowsTheCurrentToolWhateverChoseIt)
{
    EXPECT_EQ(lit(), QList<Tool>{Tool::rectSelect});
    // A menu item or a key ends in the setting.
    settings->setTool(Tool::hand);
    EXPECT_EQ(lit(), QList<Tool>{Tool::hand});
    // A click.
    QTest::mouseClick(deck->button(Tool::brush), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(settings->tool(), Tool::brush);
    EXPECT_EQ(lit(), QList<Tool>{Tool::brush});
    // Clicking the current tool changes nothing.
    const int serial = settings->toolSerial();
    // An equal tool would look the same if it were set again, so the serial is compared as well.
    QTest::mouseClick(deck->button(Tool::brush), Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(settings->tool(), Tool::brush);
    EXPECT_EQ(settings->toolSerial(), serial);
    // While Move edits a rectangle, the Move button stays lit and the row speaks of the rectangle.
    settings->setTool(Tool::move);
    settings->setObjectKind(Tool::rectangle);
    settings->setObjectCount(1);
    EXPECT_EQ(lit(), QList<Tool>{Tool::move});
    EXPECT_EQ(deck->options()->title()->text(), QStringLiteral("Edit Rectangle"));
}

TEST_F(DeckFixture, ClicksOnToolsBoldOrTheSizeLeaveTheTypingWhereItWas)
{
    auto *typing = new QLineEdit(window.get());
    typing->show();
    typing->setFocus();
    QCoreApplication::processEvents();
    // Without focus at the start, the last two checks would prove nothing.
    ASSERT_TRUE(typing->hasFocus());
    QTest::mouseClick(deck->button(Tool::text), Qt::LeftButton, {}, QPoint(16, 16));
    ASSERT_EQ(settings->tool(), Tool::text);
    // The bold button is looked up after Text is chosen, and the size slider after the pencil,
    // because the options row depends on the tool.
    auto *bold = deck->findChild<QToolButton *>(QStringLiteral("bold"));
    ASSERT_TRUE(bold);
    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_TRUE(settings->bold());
    settings->setTool(Tool::pencil);
    QWidget *slider = deck->options()->findChild<QWidget *>(QStringLiteral("sizeSlider"));
    // Two pixels short of the right end, where the pencil's size is expected to be 100.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2));
    EXPECT_EQ(settings->size(), 100);
    EXPECT_TRUE(typing->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), typing);
}

} // namespace

namespace {

// The deck with the rows of several tools and of two selected objects, one deck per row, light
// and dark.
TEST_F(DeckFixture, TheRowsOnScreen)
{
    // Unset and empty count alike, so any non-empty value turns the drawing on.
    if (qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
        GTEST_SKIP() << "screenshots only";
    window.reset();
    const struct {
        Tool tool;
        // Number of selected objects; 0 stands for the plain tool.
        int editing;
    } rows[] = {{Tool::pencil, 0}, {Tool::rectangle, 0}, {Tool::text, 0}, {Tool::bubble, 0}, {Tool::stamp, 0},
                {Tool::loupe, 0},  {Tool::magicWand, 0}, {Tool::crop, 0}, {Tool::rectangle, 2}};
    for (const bool dark : {false, true}) {
        // Declared first, so the widgets of this pass are built under it and destroyed before it.
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        // Declared before the host, so the settings outlive the decks that use them. Holding
        // pointers keeps each object in place while the vector grows, which the references handed
        // to earlier decks depend on.
        std::vector<std::unique_ptr<ToolSettings>> own;
        auto host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        QPalette windowColour = host->palette();
        windowColour.setColor(QPalette::Window, Palette::window.resolve(windowColour));
        host->setPalette(windowColour);
        auto *column = new QVBoxLayout(host.get());
        column->setSpacing(6);
        for (const auto &row : rows) {
            own.push_back(std::make_unique<ToolSettings>(store.get()));
            ToolSettings &s = *own.back();
            // {rectangle, 2} becomes the Move tool with two rectangles selected; {rectangle, 0} is
            // the rectangle tool itself.
            s.setTool(row.editing ? Tool::move : row.tool);
            if (row.editing) {
                s.setObjectKind(row.tool);
                s.setObjectCount(row.editing);
            }
            column->addWidget(new ToolDeck(s, *stamps));
        }
        host->resize(1180, host->sizeHint().height());
        host->show();
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*host, dark ? QStringLiteral("tool-deck-rows-dark") : QStringLiteral("tool-deck-rows-light"));
        host.reset();
    }
}

} // namespace
