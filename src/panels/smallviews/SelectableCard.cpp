/*
 * Paints a card in its plain or selected look, as a free function for any painter and as a widget
 * that keeps the selection and radius. The widget's setters repaint only on a real change, and it
 * paints with its own palette rather than the application default.
 */
#include "panels/smallviews/SelectableCard.h"

#include "panels/palette/Palette.h"

#include <QPainter>
#include <QPainterPath>

void paintSelectableCard(QPainter &painter, const QRectF &rect, bool selected, double radius,
                         const QPalette &palette)
{
    if (rect.isEmpty())
        return;
    const QColor accent = Palette::accent.resolve(palette);
    QColor fill = selected ? accent : Palette::card.resolve(palette);
    // Only the fill turns faint; the outline uses the separate, unfaded accent.
    if (selected)
        fill.setAlphaF(0.16f);
    const double line = selected ? 1.5 : 1;
    const QColor outline = selected ? accent : Palette::border.resolve(palette);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill);
    // The stroke is centred on its path, so insetting by half its width keeps it inside the
    // rectangle: a selected line of 1.5 moves in 0.75 and covers 0 to 1.5.
    const double half = line / 2;
    QPainterPath inner;
    // A radius of 8 becomes 7.25 when selected, while one of 0.5 stops at 0 instead of going
    // negative.
    inner.addRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                         std::max(0.0, radius - half));
    QPen pen(outline, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(inner, pen);
    painter.restore();
}

SelectableCard::SelectableCard(double radius, QWidget *parent) : QWidget(parent), m_radius(radius) {}

void SelectableCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void SelectableCard::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

void SelectableCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSelectableCard(painter, rect(), m_selected, m_radius, palette());
}
