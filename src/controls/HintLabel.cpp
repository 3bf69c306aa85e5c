/*
 * Draws one line of text, cut to the current width each time it is painted, so a resize needs no
 * stored short form.
 */
#include "controls/HintLabel.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"

#include <QPainter>

HintLabel::HintLabel(QWidget *parent) : QWidget(parent)
{
    setFont(uiFont(11));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HintLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    // The wanted width depends on the text, so the layout has to ask again.
    updateGeometry();
    update();
}

QString HintLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

QSize HintLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // One point more than the measured width, as a margin against cutting text that fits.
    return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

QSize HintLabel::minimumSizeHint() const
{
    return {12, fontMetrics().height()};
}

void HintLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(secondaryLabel(palette()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
