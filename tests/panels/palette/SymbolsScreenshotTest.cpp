/*
 * Draws a contact sheet of the symbols for each mix of appearance and pixel ratio. The names come
 * from symbolNames(), so a symbol added there gets a row without a change here. Nothing is
 * compared: the result is for looking at, and without a folder the drawing still runs but no file
 * is written.
 */
#include "panels/palette/Symbols.h"

#include "panels/palette/Palette.h"
#include "support/TestPalettes.h"

#include <QDir>
#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Every drawn symbol at 16, 24 and 64 points, with its name, light and dark, at 1x and 2x, saved
// where KOLVANE_SCREENSHOTS names a folder.
TEST(SymbolsScreenshots, EveryDrawing)
{
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    const QStringList names = symbolNames();
    for (const bool dark : {false, true}) {
        const QPalette palette = dark ? TestPalettes::dark() : TestPalettes::light();
        for (const int ratio : {1, 2}) {
            // One row of 76 points per symbol plus margins: 3 names give a height of 16 + 228 =
            // 244.
            const QSize size(420, 16 + 76 * int(names.size()));
            QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Palette::window.resolve(palette));
            QPainter painter(&image);
            painter.setPen(palette.color(QPalette::WindowText));
            QFont font = painter.font();
            font.setPixelSize(12);
            painter.setFont(font);
            const QColor ink = palette.color(QPalette::WindowText);
            for (int i = 0; i < names.size(); ++i) {
                const double top = 8 + 76 * i;
                // The offsets put the three sizes on one centre line, top + 32: 24 + 8, 20 + 12
                // and 0 + 32.
                paintSymbol(painter, names[i], QRectF(8, top + 24, 16, 16), ink);
                paintSymbol(painter, names[i], QRectF(36, top + 20, 24, 24), ink);
                paintSymbol(painter, names[i], QRectF(72, top, 64, 64), ink);
                painter.drawText(QPointF(150, top + 36), names[i]);
            }
            painter.end();
            if (!folder.isEmpty())
                image.save(QDir(folder).filePath(QStringLiteral("symbols-%1@%2x.png")
                                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                     .arg(ratio)));
        }
    }
}

} // namespace
