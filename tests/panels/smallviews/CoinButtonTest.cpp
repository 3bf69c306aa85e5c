/*
 * Exercises a round button in a real window, because hover, focus and clicks need live events. The
 * fixture moves the actual cursor and counts clicks, while the look is checked by rendering the
 * coin to an image and sampling fixed points on the symbol, beside it and outside the circle.
 * Tests that use the pointer must let events run after each move before they ask for the hover
 * state.
 */
#include "panels/smallviews/CoinButton.h"

#include "panels/palette/Palette.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A 32-point coin with the filled pin: its head covers (16, 11), the circle without the
// symbol (8, 16), and (1, 1) lies outside the circle.
constexpr QPointF onSymbol(16.5, 11.5);
constexpr QPointF offSymbol(8.5, 16.5);
constexpr QPointF corner(1.5, 1.5);

QColor at(const QImage &image, QPointF point)
{
    // The image's own ratio scales the point, so one set of points serves both densities: (16.5,
    // 11.5) reads pixel (16, 11) at 1x and (33, 23) at 2x.
    const double ratio = image.devicePixelRatio();
    return TestImages::pixel(image, int(point.x() * ratio), int(point.y() * ratio));
}

void expectNear(QColor actual, QColor expected, int tolerance = 2)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance);
}

QColor withAlpha(QColor colour, double alpha)
{
    // Replaces the alpha instead of multiplying it: 0.35 gives about 89 of 255, and 0.18 about 46.
    colour.setAlphaF(float(alpha));
    return colour;
}

// A shown window holding a coin and a text field, the pointer parked far away.
class CoinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        coin = new CoinButton(QStringLiteral("pin.fill"), 32, QStringLiteral("Pin it"));
        field = new QLineEdit;
        layout->addWidget(coin);
        layout->addWidget(field);
        QObject::connect(coin, &QAbstractButton::clicked, [this] { ++clicks; });
        window->move(100, 100);
        window->show();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs against
        // a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCursor::setPos(0, 0);
        QApplication::processEvents();
    }

    void pointAt(QPointF local)
    {
        // toPoint() rounds, so offSymbol becomes (9, 17), about 7 points from the centre (16, 16)
        // and inside the circle. The corner becomes (2, 2), about 20 points away and outside the
        // radius of 16.
        QCursor::setPos(coin->mapToGlobal(local.toPoint()));
        QApplication::processEvents();
    }

    // Owns the coin and the field, which the layout makes its children. The raw pointers below
    // must not be deleted and are valid as long as the window is.
    std::unique_ptr<QWidget> window;
    CoinButton *coin = nullptr;
    QLineEdit *field = nullptr;
    int clicks = 0;
};

TEST_F(CoinFixture, SelectedIsAccentWithAWhiteSymbolAndFadesWholeWhenDisabled)
{
    coin->setSelected(true);
    const QColor accent = Palette::accent.resolve(coin->palette());
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage enabled = WidgetGrab::render(*coin, ratio);
        expectNear(at(enabled, offSymbol), accent);
        expectNear(at(enabled, onSymbol), Qt::white);
        EXPECT_EQ(at(enabled, corner).alpha(), 0);

        coin->setEnabled(false);
        const QImage disabled = WidgetGrab::render(*coin, ratio);
        // Fading circle and symbol separately would leave the symbol's pixel at 0.35 + 0.65 ×
        // 0.35, about 0.58 alpha. One fade over the finished coin keeps it at 0.35.
        expectNear(at(disabled, offSymbol), withAlpha(accent, 0.35));
        // The white shows at 35 % over what is behind the coin, not over the accent.
        expectNear(at(disabled, onSymbol), withAlpha(Qt::white, 0.35));
        EXPECT_EQ(at(disabled, corner).alpha(), 0);
        // The next ratio starts with the enabled look again.
        coin->setEnabled(true);
    }
}

TEST_F(CoinFixture, HoverTintsOnlyInsideTheCircleAndOnlyWhileEnabled)
{
    const QColor tint = withAlpha(Palette::accent.resolve(coin->palette()), 0.18);
    pointAt(offSymbol);
    EXPECT_TRUE(coin->isHovering());
    for (const double ratio : {1.0, 2.0})
        expectNear(at(WidgetGrab::render(*coin, ratio), offSymbol), tint);

    pointAt(corner);
    EXPECT_FALSE(coin->isHovering());
    // An unselected coin without hover has no fill, so the spot beside the symbol is fully clear.
    EXPECT_EQ(at(WidgetGrab::render(*coin, 1), offSymbol).alpha(), 0);

    pointAt(offSymbol);
    coin->setEnabled(false);
    EXPECT_EQ(at(WidgetGrab::render(*coin, 1), offSymbol).alpha(), 0);
    // The pointer left while the coin was deaf; enabled again, it asks where the pointer is.
    QCursor::setPos(0, 0);
    QApplication::processEvents();
    coin->setEnabled(true);
    EXPECT_FALSE(coin->isHovering());
    // The opposite case: the pointer arrives while the coin is disabled, and hover must be true on
    // enabling without another move.
    coin->setEnabled(false);
    pointAt(offSymbol);
    coin->setEnabled(true);
    EXPECT_TRUE(coin->isHovering());
}

TEST_F(CoinFixture, OnlyAClickInsideTheCircleActsAndTheTypingKeepsItsField)
{
    field->setFocus();
    QApplication::processEvents();
    // Fatal, because the focus check after the click means nothing unless the field had focus
    // first.
    ASSERT_TRUE(field->hasFocus());
    QTest::mouseClick(coin, Qt::LeftButton, Qt::NoModifier, corner.toPoint());
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(coin, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(field->hasFocus());
    coin->setEnabled(false);
    QTest::mouseClick(coin, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    EXPECT_EQ(clicks, 1);
}

TEST_F(CoinFixture, HelpIsTheToolTipAndTheAccessibleName)
{
    EXPECT_EQ(coin->toolTip(), QStringLiteral("Pin it"));
    coin->setHelp(QStringLiteral("Unpin it"));
    EXPECT_EQ(coin->toolTip(), QStringLiteral("Unpin it"));
    EXPECT_EQ(coin->accessibleName(), QStringLiteral("Unpin it"));
    EXPECT_EQ(coin->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(coin->size(), QSize(32, 32));
}

TEST_F(CoinFixture, APaletteSwitchRepaintsTheSameCoin)
{
    coin->setSelected(true);
    const CoinButton *same = coin;
    {
        TestPalettes::ScopedAppPalette light(TestPalettes::light());
        // Literal accent values, so a wrong palette lookup cannot hide by being used on both sides
        // of the comparison.
        expectNear(at(WidgetGrab::render(*coin, 1), offSymbol), QColor(0x0B, 0x8F, 0x89));
    }
    {
        TestPalettes::ScopedAppPalette dark(TestPalettes::dark());
        expectNear(at(WidgetGrab::render(*coin, 1), offSymbol), QColor(0x27, 0xC4, 0xBC));
        coin->setSelected(false);
        // Unselected, the symbol is the palette's text colour.
        expectNear(at(WidgetGrab::render(*coin, 1), onSymbol), TestPalettes::dark().color(QPalette::WindowText));
    }
    EXPECT_EQ(coin, same);
}

} // namespace
