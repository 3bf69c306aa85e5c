/*
 * Lays out and paints a card with a title. The title is not a child widget: placeContent keeps
 * room for it in the layout's top margin and paintEvent draws it there. Both take the height from
 * titleFont, so a change to the font or the paddings has to suit the two alike.
 */
#include "export/BatchSection.h"

#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>

namespace {

constexpr int padding = 12;
constexpr int titleGap = 8;
constexpr double radius = 12;

QFont titleFont()
{
    return uiFont(11, QFont::DemiBold);
}

} // namespace

BatchSection::BatchSection(const QString &title, QLayout *content, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must come before placeContent, which sets the margins on the installed layout.
    setLayout(content);
    placeContent();
}

void BatchSection::placeContent()
{
    // The title is painted; the content starts under it.
    const int titleHeight = QFontMetrics(titleFont()).height();
    // With a title 14 px high the top margin is 12 + 14 + 8 = 34.
    layout()->setContentsMargins(padding, padding + titleHeight + titleGap, padding, padding);
}

void BatchSection::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        placeContent();
    QWidget::changeEvent(event);
}

void BatchSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()), radius, palette());
    painter.setFont(titleFont());
    QColor accent = Palette::accent.resolve(palette());
    // A painted title doesn't dim by itself as a disabled label would.
    if (!isEnabled())
        accent.setAlphaF(0.5f);
    painter.setPen(accent);
    const int titleHeight = QFontMetrics(titleFont()).height();
    painter.drawText(QRect(padding, padding, width() - 2 * padding, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
}
