// Screenshots of a session's view (tools/screenshots.sh): the adjust card over a photo and the
// right-click menu, light and dark.

#include "photos-extension/PhotoSessionFixture.h"

#include "model/CanvasModel.h"
#include "panels/Workbench.h"
#include "panels/palette/Palette.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QPainter>

namespace {

// Mixes a smooth gradient with a disc and a hard-edged bar, so that a blur shows clearly in the
// screenshot.
QByteArray harbourJpeg()
{
    QImage image(1800, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1200);
    sky.setColorAt(0, QColor(90, 150, 210));
    sky.setColorAt(0.6, QColor(230, 200, 150));
    sky.setColorAt(1, QColor(40, 70, 110));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(200, 60, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(1300, 420), 160, 160);
    painter.fillRect(QRect(200, 760, 600, 120), QColor(250, 250, 245));
    // Ends the drawing before the image is encoded; an active painter could still hold work on it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

using PhotoEditingScreenshots = PhotoSessionFixture;

TEST_F(PhotoEditingScreenshots, TheViewWithTheAdjustCardAndTheMenu)
{
    const PhotoEditingInput input = fileInput(writeFile(QStringLiteral("Harbour.jpg"), harbourJpeg()));
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        // Set before start(), so the view is built under this palette, and undone at the end of
        // each round.
        TestPalettes::ScopedAppPalette scoped(palette);
        const QString look = Palette::isDark(palette) ? QStringLiteral("dark") : QStringLiteral("light");
        PhotoEditingViewController &s = start(input);
        QAction sender;
        sender.setData(QStringLiteral("blur"));
        s.openFilter(&sender);  // the card previews its starting values
        settle();
        // No adjust() call is made here, so the preview must come from the card itself. Without
        // this check an unblurred picture could be saved unnoticed.
        ASSERT_FALSE(s.model()->adjustPreviews.isEmpty());
        WidgetGrab::saveScreenshots(window(), QStringLiteral("photo-editing-blur-") + look);
        s.undoEdit();  // closes the card
        settle();

        mouse(QEvent::MouseButtonPress, QPointF(900, 600), Qt::RightButton, Qt::RightButton);
        // Qt reports the buttons still held after the event, so the release names the right button
        // as its cause but none as held.
        mouse(QEvent::MouseButtonRelease, QPointF(900, 600), Qt::RightButton, Qt::NoButton);
        // The menu has to open without an event loop of its own. One run with exec() would keep
        // control inside the mouse event, and this line would not be reached until it closed.
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        WidgetGrab::saveScreenshots(*menu, QStringLiteral("photo-editing-menu-") + look);
        // Closed before the next round, whose search for the active popup would otherwise find
        // this one.
        menu->close();
        settle();
    }
}

} // namespace
