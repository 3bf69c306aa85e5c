/*
 * Turns a symbol name into pixels for QIcon. Direct painting and pixmap requests both end in
 * paintSymbol, with a centred square and a colour looked up from the palette at that moment. The
 * engine keeps nothing but the name, and the on/off state does not change the result.
 */
#include "panels/palette/SymbolIconEngine.h"

#include "panels/palette/Symbols.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace {

QColor modeColour(QIcon::Mode mode)
{
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
    case QIcon::Active:
        break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

// The largest square centred in the rect.
QRectF centredSquare(const QRectF &rect)
{
    const double side = std::min(rect.width(), rect.height());
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

} // namespace

void SymbolIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    paintSymbol(*painter, m_name, centredSquare(rect), modeColour(mode));
}

QPixmap SymbolIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1);
}

QPixmap SymbolIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    // QIcon asks for `size` in device pixels and tells the ratio apart.
    const qreal ratio = std::max<qreal>(scale, 1);
    // The pixmap holds device pixels, but its painter works in logical units: 48 × 48 at ratio 2
    // is painted as a 24 × 24 square.
    QPixmap pixmap(size);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it must be cleared before the symbol is filled in.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QSizeF logical(size.width() / ratio, size.height() / ratio);
    paintSymbol(painter, m_name, centredSquare(QRectF(QPointF(0, 0), logical)), modeColour(mode));
    return pixmap;
}

QIconEngine *SymbolIconEngine::clone() const
{
    // The caller owns the copy.
    return new SymbolIconEngine(m_name);
}

QString SymbolIconEngine::key() const
{
    return QStringLiteral("KolvaneSymbol");
}
