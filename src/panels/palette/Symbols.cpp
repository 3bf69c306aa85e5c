/*
 * Looks up symbols by name and paints them. The first lookup runs the drawing functions of the
 * tables and caches their paths for the rest of the run; later lookups and paints read that cache.
 */
#include "panels/palette/Symbols.h"

#include "panels/palette/SymbolDrawings.h"
#include "panels/palette/SymbolIconEngine.h"

#include <QHash>
#include <QPainter>

namespace {

// Every drawing is made once, at the first ask, strokes already outlined.
const QHash<QString, QPainterPath> &registry()
{
    static const QHash<QString, QPainterPath> paths = [] {
        QHash<QString, QPainterPath> made;
        for (const auto table : {windowSymbolDrawings(), controlSymbolDrawings(), statusSymbolDrawings(),
                                 panelSymbolDrawings(), toolSymbolDrawings(), videoSymbolDrawings(),
                                 photosSymbolDrawings()}) {
            // insert replaces an earlier entry, so a name found in two tables keeps the drawing of
            // the later one.
            for (const SymbolDrawing &drawing : table)
                made.insert(QString::fromLatin1(drawing.name), drawing.draw());
        }
        return made;
    }();
    return paths;
}

const QPainterPath &hollowSquare()
{
    static const QPainterPath path = [] {
        QPainterPath square;
        square.addRect(QRectF(4.5, 4.5, 15, 15));
        return strokedSymbolLine(square, 1.8);
    }();
    return path;
}

} // namespace

bool hasSymbol(const QString &name)
{
    return registry().contains(name);
}

QStringList symbolNames()
{
    QStringList names = registry().keys();
    // A hash has no useful key order, so the sort makes the list stable.
    names.sort();
    return names;
}

QPainterPath symbolPath(const QString &name)
{
    const auto found = registry().constFind(name);
    return found == registry().cend() ? hollowSquare() : *found;
}

void paintSymbol(QPainter &painter, const QString &name, const QRectF &square, const QColor &colour)
{
    // A square without area would give a scale of zero.
    if (square.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(square.topLeft());
    painter.scale(square.width() / 24.0, square.height() / 24.0);
    painter.fillPath(symbolPath(name), colour);
    painter.restore();
}

QIcon symbolIcon(const QString &name)
{
    // QIcon takes ownership of the engine. The name is not checked here; an unknown one shows its
    // hollow square when painted.
    return QIcon(new SymbolIconEngine(name));
}
