/*
 * Lays out a bold title above an inner widget that stacks the rows, and paints a rounded card
 * behind them. The outer widget does the painting from the inner one's geometry, so the layout
 * alone decides where the card lies and the rows are drawn on top of it.
 */
#include "app/SettingsBox.h"

#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsBox::SettingsBox(const QString &title, QWidget *parent)
    : QWidget(parent), m_box(new QWidget(this)), m_rows(new QVBoxLayout(m_box))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *header = new QLabel(title, this);
    header->setTextFormat(Qt::PlainText);
    header->setFont(uiFont(13, QFont::Bold));
    header->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(header);
    layout->addWidget(m_box);
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_rows->setSpacing(10);
}

void SettingsBox::addRow(QWidget *row, int indent)
{
    row->setParent(m_box);
    if (indent == 0) {
        m_rows->addWidget(row);
        return;
    }
    // The indent goes on the row's own margins, so hiding the row hides it too.
    QMargins margins = row->contentsMargins();
    margins.setLeft(margins.left() + indent);
    row->setContentsMargins(margins);
    m_rows->addWidget(row);
}

void SettingsBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-unit inset keeps the 1-wide outline inside the box: one that is 100 wide from 0
    // gives a path from 0.5 to 99.5, whose stroke covers 0 to 100.
    path.addRoundedRect(QRectF(m_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, Palette::card.resolve(palette()));
    painter.setPen(QPen(Palette::border.resolve(palette()), 1));
    painter.drawPath(path);
}
