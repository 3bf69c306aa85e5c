/*
 * Paints a text-only button by hand: its size comes from the font's metrics, its colour is
 * resolved anew at each paint, and a font change makes the layout ask for the size again.
 */
#include "panels/LinkButton.h"

#include "panels/palette/Palette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

LinkButton::LinkButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Leaves two spare pixels each way: a title measuring 60 by 15 asks for 62 by 17.
    return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height() + 2);
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor colour = Palette::accent.resolve(palette());
    if (isDown())
        colour = colour.darker(130);
    if (!isEnabled())
        colour.setAlphaF(0.35f);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void LinkButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}
