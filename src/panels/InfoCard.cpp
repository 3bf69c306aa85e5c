/*
 * A titled card that paints its own background and keeps its title in the accent colour of the
 * current palette. Callers add their lines to the inner layout, below the title.
 */
#include "panels/InfoCard.h"

#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

InfoCard::InfoCard(const QString &title, QWidget *parent, int padding, int spacing) : QWidget(parent)
{
    // Can reach changeEvent() before m_title is set. Only palette changes touch the title there,
    // so nothing that changes the card's palette may come before the title is made.
    setFont(uiFont(11));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(uiFont(11, QFont::DemiBold));
    column->addWidget(m_title);
    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(spacing);
    column->addLayout(m_lines);
    recolour();
}

void InfoCard::setTitle(const QString &title)
{
    if (m_title->text() != title)
        m_title->setText(title);
}

void InfoCard::recolour()
{
    // Starts from the title's own palette and replaces one role, so its other colours stay as they
    // were.
    QPalette colours = m_title->palette();
    colours.setColor(QPalette::WindowText, Palette::accent.resolve(palette()));
    m_recolouring = true;
    m_title->setPalette(colours);
    m_recolouring = false;
}

void InfoCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_recolouring)
        recolour();
}

void InfoCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, rect(), radius, palette());
}
