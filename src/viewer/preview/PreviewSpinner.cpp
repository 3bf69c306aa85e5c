/*
 * Draws a ring of fading spokes and moves the fade on by one spoke at each timer tick, a full turn
 * taking 12 × 80 = 960 ms. The timer runs only between showEvent and hideEvent, so a hidden
 * spinner costs no wake-ups.
 */
#include "viewer/preview/PreviewSpinner.h"

#include "panels/palette/LabelColors.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int steps = 12;
}

PreviewSpinner::PreviewSpinner(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(16, 16);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % steps;
        update();
    });
}

void PreviewSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor ink = secondaryLabel(palette());
    // Twelve spokes, the newest darkest.
    for (int i = 0; i < steps; ++i) {
        QColor spoke = ink;
        // Opacity rises from a fifth of the ink's to all of it. At step 3, spoke 3 gives 0 and is
        // faintest, spoke 2 gives 11 of 11. Adding steps keeps the remainder from going negative.
        spoke.setAlphaF(ink.alphaF() * (0.2 + 0.8 * ((i + steps - m_step) % steps) / double(steps - 1)));
        painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
        painter.rotate(-360.0 / steps);
    }
}

void PreviewSpinner::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void PreviewSpinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}
