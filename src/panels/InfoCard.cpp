#include "panels/InfoCard.h"

#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

InfoCard::InfoCard(const QString &title, QWidget *parent) : QWidget(parent)
{
    setFont(uiFont(11));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(uiFont(11, QFont::DemiBold));
    column->addWidget(m_title);
    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(6);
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
