/*
 * Lays out the small controls in one grid and saves a picture of it, once in the light palette and
 * once in the dark. The grid has a row of state names, five rows of coins by size, then a row each
 * for pins, image tiles and cards. The store, settings and status are made once and outlive both
 * galleries, while the widgets are rebuilt in each round under that round's palette. Nothing is
 * asserted here directly; the result is the saved screenshots.
 */
#include "panels/smallviews/CardLook.h"
#include "panels/smallviews/Checkerboard.h"
#include "panels/smallviews/CoinButton.h"
#include "panels/smallviews/PinButton.h"
#include "panels/smallviews/SelectableCard.h"
#include "panels/smallviews/Thumbnail.h"

#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "platform/DefaultsStore.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A picture with a sky, a hill and a sun, so a tile shows how it is fitted.
QImage landscape(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x8E, 0xC5, 0xFF));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x9D, 0x4B));
    // The hill is an ellipse wider than the picture that runs past its bottom edge, so only its
    // top shows. At 200 × 90 it starts at x = -40, is 280 wide, and its top is at 49.5.
    p.drawEllipse(QRectF(-width * 0.2, height * 0.55, width * 1.4, height));
    p.setBrush(QColor(0xFF, 0xC9, 0x3C));
    // Both sides come from the width, so the sun is a circle at any proportion: 36 × 36 in a 200 ×
    // 90 picture. A tile that stretched its image would show an oval.
    p.drawEllipse(QRectF(width * 0.65, height * 0.12, width * 0.18, width * 0.18));
    return image;
}

// Calls paintCard straight from a bare widget, to show the look without a SelectableCard around
// it.
class CardSample : public QWidget {
public:
    explicit CardSample(double radius) : m_radius(radius) { setFixedSize(90, 52); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Drawn 4 pixels in from each edge, so the 90 × 52 widget holds a card of 82 × 44.
        paintCard(painter, QRectF(rect()).adjusted(4, 4, -4, -4), m_radius, palette());
    }

private:
    double m_radius;
};

// Makes a coin look hovered without a real pointer, by sending it an enter event at its centre.
// The event is delivered before sendEvent returns, so it can live on the stack. The coin should
// already be in the grid, so that its window is the gallery.
void hover(CoinButton *coin)
{
    const QPointF centre(coin->width() / 2.0, coin->height() / 2.0);
    QEnterEvent enter(centre, coin->mapTo(coin->window(), centre), coin->mapToGlobal(centre));
    QApplication::sendEvent(coin, &enter);
}

TEST(SmallViewsScreenshots, CoinsPinsPatternTilesAndCards)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("gallery"));
    DefaultsStore store(QStringLiteral("com.lowmarsh.kolvane.test"), folder);
    ToolSettings settings(&store);
    EditorStatus status(&store, &settings);
    // Both pin looks stand in the same row, so each pin needs a settings object of its own with
    // its own Auto-Hide value.
    ToolSettings pinnedSettings(&store);

    for (const bool dark : {false, true}) {
        // Made before the gallery, so it is in force when the widgets are built and is destroyed
        // only after them.
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        QWidget gallery;
        gallery.setAutoFillBackground(true);
        QPalette windowColour = gallery.palette();
        // The background is filled from the Window role, so the app's own window colour is
        // resolved for this palette and put there.
        windowColour.setColor(QPalette::Window, Palette::window.resolve(windowColour));
        gallery.setPalette(windowColour);
        auto *grid = new QGridLayout(&gallery);
        grid->setSpacing(10);
        const char *states[] = {"plain", "hover", "selected", "disabled", "selected, disabled"};
        // Column 0 is kept for the row labels, so state 0 goes to column 1 and state 4 to column
        // 5.
        for (int column = 0; column < 5; ++column)
            grid->addWidget(new QLabel(QString::fromLatin1(states[column])), 0, column + 1, Qt::AlignCenter);
        int row = 1;
        for (const int size : {22, 24, 26, 28, 32}) {
            grid->addWidget(new QLabel(QString::number(size)), row, 0);
            for (int column = 0; column < 5; ++column) {
                auto *coin = new CoinButton(QStringLiteral("photo.on.rectangle.angled"), size, QStringLiteral("A coin"));
                // The column number picks the state: 1 is hovered, 2 selected, 3 disabled, and 4
                // both selected and disabled.
                coin->setSelected(column == 2 || column == 4);
                coin->setEnabled(column < 3);
                grid->addWidget(coin, row, column + 1, Qt::AlignCenter);
                if (column == 1)
                    hover(coin);
            }
            ++row;
        }
        // With Auto-Hide on, the first pin shows its plain look; the second, on the other settings
        // with Auto-Hide off, shows the filled one.
        settings.setAutoHide(true);
        grid->addWidget(new QLabel(QStringLiteral("pin")), row, 0);
        grid->addWidget(new PinButton(settings, status, 26), row, 1, Qt::AlignCenter);
        pinnedSettings.setAutoHide(false);
        grid->addWidget(new PinButton(pinnedSettings, status, 26), row, 2, Qt::AlignCenter);
        grid->addWidget(new CoinButton(QStringLiteral("arrow.down.right.and.arrow.up.left"), 26, QStringLiteral("Leave")), row, 3,
                        Qt::AlignCenter);
        ++row;

        auto *board = new Checkerboard;
        board->setFixedSize(57, 38);
        grid->addWidget(board, row, 1, Qt::AlignCenter);
        // The null image shows a tile with no picture. The others are square, wide and tall,
        // against a tile of 52 × 38, so each has to be fitted in a different way.
        const QImage pictures[] = {QImage(), landscape(112, 112), landscape(200, 90), landscape(60, 140)};
        // The checkerboard took column 1, so the four tiles fill columns 2 to 5.
        int column = 2;
        for (const QImage &picture : pictures) {
            auto *tile = new Thumbnail;
            tile->setFixedSize(52, 38);
            tile->setImage(picture);
            grid->addWidget(tile, row, column++, Qt::AlignCenter);
        }
        ++row;

        for (const auto &[selected, radius] : {std::pair{false, 12.0}, std::pair{true, 12.0}, std::pair{false, 8.0},
                                               std::pair{true, 8.0}}) {
            auto *card = new SelectableCard(radius);
            card->setSelected(selected);
            card->setFixedSize(90, 52);
            // The label is a child of the card and placed by hand, since the card is given no
            // layout here.
            auto *label = new QLabel(QStringLiteral("Layer 1"), card);
            label->move(12, 18);
            // Radius 12 takes columns 1 and 2, and radius 8 takes 3 and 4, with the selected card
            // second in each pair. Radius 8 selected gives 1 + 2 + 1 = 4, which leaves column 5
            // for the bare sample.
            grid->addWidget(card, row, 1 + (radius == 8 ? 2 : 0) + (selected ? 1 : 0), Qt::AlignCenter);
        }
        grid->addWidget(new CardSample(12), row, 5, Qt::AlignCenter);
        // The gallery is never shown by this test, so it is sized to its layout by hand before the
        // grab.
        gallery.adjustSize();
        WidgetGrab::saveScreenshots(gallery, dark ? QStringLiteral("smallviews-dark") : QStringLiteral("smallviews-light"));
    }
}

} // namespace
