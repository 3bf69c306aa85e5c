#include "panels/smallviews/ChevronMenuButton.h"

#include "panels/palette/Symbols.h"
#include "support/TestImages.h"
#include "support/WidgetGrab.h"

#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Device pixels of a rectangle given in points, grown by `margin` points.
QRect devicePixels(const QRectF &points, double ratio, double margin = 0)
{
    const QRectF grown = points.adjusted(-margin, -margin, margin, margin);
    return QRect(QPoint(int(std::floor(grown.left() * ratio)), int(std::floor(grown.top() * ratio))),
                 QPoint(int(std::ceil(grown.right() * ratio)) - 1, int(std::ceil(grown.bottom() * ratio)) - 1));
}

// The button draws its chevron with the symbol drawing, where it says, and nothing of the
// style's menu arrow: outside its title and its chevron every pixel stays clear. At 1x the
// style's arrow is a line of a few pixels under the title's end.
TEST(ChevronMenuButton, TheChevronIsTheSymbolDrawingAndTheStylesArrowIsNotDrawn)
{
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        ChevronMenuButton button(QStringLiteral("Combine"));
        QMenu menu;
        menu.addAction(QStringLiteral("Combine All"));
        button.setMenu(&menu);
        button.setFixedWidth(82);
        button.resize(82, button.sizeHint().height());
        const QImage shown = WidgetGrab::render(button, ratio);

        QImage chevron(shown.size(), shown.format());
        chevron.setDevicePixelRatio(ratio);
        chevron.fill(Qt::transparent);
        {
            QPainter painter(&chevron);
            paintSymbol(painter, QStringLiteral("chevron.down"), button.chevronRect(),
                        button.palette().color(QPalette::Active, QPalette::ButtonText));
        }
        const QRect square = devicePixels(button.chevronRect(), ratio);
        EXPECT_TRUE(TestImages::imagesNear(shown.copy(square), chevron.copy(square), 2));
        int inked = 0;
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                inked += qAlpha(chevron.pixel(x, y)) > 128;
        EXPECT_GT(inked, 6 * ratio) << "a chevron is there to compare";

        const QRect title = devicePixels(button.titleRect(), ratio, 1);
        const QRect drawn = devicePixels(button.chevronRect(), ratio, 1);
        int stray = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (!title.contains(x, y) && !drawn.contains(x, y))
                    stray += qAlpha(shown.pixel(x, y)) > 0;
        EXPECT_EQ(stray, 0);
        EXPECT_TRUE(QRectF(button.rect()).contains(button.chevronRect()));
        EXPECT_LT(button.titleRect().right(), button.chevronRect().left());
    }
}

} // namespace
