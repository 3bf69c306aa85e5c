#include "viewer/preview/PreviewCaption.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"

#include <QPainter>

PreviewCaption::PreviewCaption(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(monospacedDigitFont(11, QFont::Medium));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void PreviewCaption::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QString PreviewCaption::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
}

QSize PreviewCaption::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize PreviewCaption::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void PreviewCaption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(secondaryLabel(palette()));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}
