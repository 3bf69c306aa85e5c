#include "export/ColorWell.h"

#include "panels/palette/Palette.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ColorWell::ColorWell(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ColorWell::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorWell::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ColorWell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openDialog();
}

void ColorWell::openDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    auto *dialog = new QColorDialog(m_color, window());
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor &chosen) {
        QColor opaque = chosen.toRgb();
        opaque.setAlphaF(1);
        setColor(opaque);
        Q_EMIT colorPicked(opaque);
    });
    dialog->open();
}

void ColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(outer, 5, 5);
    painter.fillPath(frame, Palette::card.resolve(palette()));
    painter.setPen(QPen(Palette::border.resolve(palette()), 1));
    painter.drawPath(frame);
    QPainterPath swatch;
    swatch.addRoundedRect(outer.adjusted(3, 3, -3, -3), 3, 3);
    QColor shown = m_color;
    if (!isEnabled())
        shown.setAlphaF(0.5f);
    painter.fillPath(swatch, shown);
    painter.setPen(QPen(Palette::border.resolve(palette()), 1));
    painter.drawPath(swatch);
}
