#include "export/ColorWell.h"

#include "controls/Swatch.h"
#include "panels/palette/Palette.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

ColorWell::ColorWell(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize ColorWell::sizeHint() const
{
    return {44, 22};
}

void ColorWell::openDialog()
{
    if (m_dialog)
        return;
    const QColor opening = m_color;
    auto *dialog = new QColorDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setWindowModality(Qt::WindowModal);
    // Set before listening: the dialog announces its opening colour too.
    dialog->setCurrentColor(opening);
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](QColor color) {
        color.setAlpha(255);  // the dialog shows no opacity; a colour set on it may still have one
        if (color.isValid() && color != m_color && onChange)
            onChange(color);
    });
    // The dialog puts nothing back itself.
    connect(dialog, &QDialog::rejected, this, [this, opening] {
        if (onChange && opening != m_color)
            onChange(opening);
    });
    m_dialog = dialog;
    dialog->open();
}

void ColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outer;
    outer.addRoundedRect(frame, 5, 5);
    painter.fillPath(outer, Palette::card.resolve(palette()));
    painter.strokePath(outer, QPen(isDown() ? Palette::accent.resolve(palette()) : Palette::border.resolve(palette()), 1));
    QPainterPath inner;
    inner.addRoundedRect(frame.adjusted(3, 3, -3, -3), 3, 3);
    paintSwatch(painter, inner, m_color);
    // A light colour on a light card still shows its edge.
    painter.strokePath(inner, QPen(Palette::border.resolve(palette()), 1));
}
