/*
 * Shows a titled card that paints its own background through paintCard() and leaves a nested
 * layout under the title for callers to fill. The title's accent colour is worked out at
 * construction and again on each palette change, so it follows the surrounding colours.
 */
#include "export/ExportCard.h"

#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ExportCard::ExportCard(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(uiFont(11, QFont::DemiBold));
    column->addWidget(m_title);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(spacing);
    column->addLayout(m_rows);
    recolour();
}

void ExportCard::recolour()
{
    const QColor accent = Palette::accent.resolve(palette());
    QPalette colours = m_title->palette();
    // A palette change that leaves the accent as it was stops here, which spares the label a new
    // palette and the repaint that comes with it.
    if (colours.color(QPalette::WindowText) == accent)
        return;
    colours.setColor(QPalette::WindowText, accent);
    m_title->setPalette(colours);
}

void ExportCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

void ExportCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, rect(), radius, palette());
}
