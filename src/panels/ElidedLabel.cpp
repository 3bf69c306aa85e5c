/*
 * Draws one line of text, shortened to the current width at each paint, so a resize needs no
 * bookkeeping.
 */
#include "panels/ElidedLabel.h"

#include "panels/palette/LabelColors.h"

#include <QFontMetrics>
#include <QPainter>

ElidedLabel::ElidedLabel(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Only a repaint follows: the size hint does not depend on the text, so layouts need no
    // notice.
    m_text = text;
    update();
}

QString ElidedLabel::shownText() const
{
    return QFontMetrics(font()).elidedText(m_text, m_elideMode, width());
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_elideMode)
        return;
    m_elideMode = mode;
    update();
}

void ElidedLabel::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    // Width 0, with the ignored horizontal policy, leaves the width wholly to the layout.
    return QSize(0, QFontMetrics(font()).height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return sizeHint();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    QColor colour = m_colour.isValid() ? m_colour : primaryLabel(palette());
    // Halves whatever opacity the colour has: 0.8 becomes 0.4.
    if (!isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.5f);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
