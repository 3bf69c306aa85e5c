/*
 * Checks that each symbol used by the tool and colour controls has a drawing of its own that can
 * still be read at a small size. Both tests work from one list of names, so a name added there is
 * measured and also appears on the contact sheets. The first paints each symbol into an image and
 * counts its inked pixels; the second only saves pictures for a person to look at and is skipped
 * unless an environment variable asks for them.
 */
#include "controls/ToolDeck.h"

#include "panels/palette/Palette.h"
#include "panels/palette/Symbols.h"
#include "panels/smallviews/CoinButton.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Every symbol the tool and colour controls and their menus show.
QStringList controlSymbols()
{
    // The tools' symbols are taken from the enum, so a new tool is covered by itself. The names
    // added after them are kept by hand and must follow the controls.
    QStringList names;
    for (Tool tool : allCases<Tool>())
        names << symbol(tool);
    names << QStringLiteral("paintbrush") << QStringLiteral("square.on.circle") << QStringLiteral("textformat")
          << QStringLiteral("square.3.layers.3d.top.filled") << QStringLiteral("square.3.layers.3d.bottom.filled");
    for (const char *name : {"align.horizontal.left", "align.horizontal.center", "align.horizontal.right",
                             "align.vertical.top", "align.vertical.center", "align.vertical.bottom",
                             "distribute.horizontal.center", "distribute.vertical.center", "bold", "italic",
                             "eyedropper", "chevron.down", "arrow.left.arrow.right", "arrow.counterclockwise",
                             "checkerboard.rectangle", "plus", "square.on.square", "square.fill.on.square.fill"})
        names << QString::fromLatin1(name);
    // A tool may use a symbol that is also listed by hand; each name is kept once, at its first
    // place.
    names.removeDuplicates();
    return names;
}

// The symbol painted black into a square of `pixels`, on transparency.
QImage painted(const QString &name, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would count as ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSymbol(painter, name, QRectF(0, 0, pixels, pixels), Qt::black);
    return image;
}

int inkedPixels(const QImage &image)
{
    int count = 0;
    // Each comparison adds 0 or 1. Faint edge pixels, with an alpha of 128 or less, do not count.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

// Drawn, inside the box, and neither a blot nor a speck at the coin's size: between 4 % and
// 70 % of a 15-pixel square inked (0.46 × 32).
TEST(ToolSymbols, EveryNameTheControlsUseHasADrawingThatReadsSmall)
{
    // What gets painted for a name without a drawing. A symbol that looks the same has fallen back
    // to it.
    const QImage unknown = painted(QStringLiteral("no.such.symbol"), 48);
    for (const QString &name : controlSymbols()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(hasSymbol(name));
        const QRectF bounds = symbolPath(name).boundingRect();
        // The paths are drawn in a box of 24 by 24, and whatever sticks out could be clipped.
        EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(bounds))
            << bounds.x() << "," << bounds.y() << " " << bounds.width() << "x" << bounds.height();
        EXPECT_NE(painted(name, 48), unknown);
        const QImage small = painted(name, 15);
        const int inked = inkedPixels(small);
        // Whole-number arithmetic: 225 pixels give limits of 9 and 157, so 10 to 156 inked pixels
        // pass.
        EXPECT_GT(inked, 15 * 15 * 4 / 100);
        EXPECT_LT(inked, 15 * 15 * 70 / 100);
    }
}

// Every symbol at 16 points and in a 32 coin, unselected and selected, light and dark.
TEST(ToolSymbols, OnScreen)
{
    if (qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
        GTEST_SKIP() << "screenshots only";
    const QStringList names = controlSymbols();
    for (const bool dark : {false, true}) {
        // Declared before the host, so the palette is put back only after the widgets are
        // destroyed.
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette windowColour = host.palette();
        windowColour.setColor(QPalette::Window, Palette::window.resolve(windowColour));
        host.setPalette(windowColour);
        auto *grid = new QGridLayout(&host);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(4);
        const int columns = 4;
        for (int i = 0; i < names.size(); ++i) {
            // Four symbols share a row and each takes four grid columns: icon, plain coin,
            // selected coin and name. Symbol 5 goes to row 1, starting at column 4.
            const int row = i / columns, column = (i % columns) * 4;
            auto *small = new QLabel;
            small->setPixmap(symbolIcon(names[i]).pixmap(16, 16));
            grid->addWidget(small, row, column);
            grid->addWidget(new CoinButton(names[i], 32, names[i]), row, column + 1);
            auto *selected = new CoinButton(names[i], 32, names[i]);
            selected->setSelected(true);
            grid->addWidget(selected, row, column + 2);
            auto *label = new QLabel(names[i]);
            label->setFont(QFont(label->font().family(), 8));
            grid->addWidget(label, row, column + 3);
        }
        host.show();
        WidgetGrab::saveScreenshots(host, dark ? QStringLiteral("tool-symbols-dark") : QStringLiteral("tool-symbols-light"));
    }
}

} // namespace
