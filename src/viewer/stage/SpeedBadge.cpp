/*
 * Shows a short text on a tinted capsule that is just as large as the text needs. A new text
 * changes the size hint, so it goes through the layout before it is painted.
 */
#include "viewer/stage/SpeedBadge.h"

#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double horizontalPadding = 6;
constexpr double verticalPadding = 2;

} // namespace

SpeedBadge::SpeedBadge(QWidget *parent) : QWidget(parent)
{
    setFont(monospacedDigitFont(11, QFont::DemiBold));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SpeedBadge::setText(const QString &text)
{
    // The control bar sets the label at each refresh, so an unchanged one must not cost a new
    // layout.
    if (text == m_text)
        return;
    m_text = text;
    // The size policy is fixed, so the badge changes width only when the layout asks for the hint
    // again.
    updateGeometry();
    update();
}

QSize SpeedBadge::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text) + 2 * horizontalPadding)),
                 int(std::ceil(metrics.height() + 2 * verticalPadding)));
}

void SpeedBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Palette::accent.resolve(palette());
    fill.setAlphaF(0.25);
    const QRectF capsule = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Half the height as radius makes the ends semicircles: 9 for a height of 18.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(capsule, Qt::AlignCenter, m_text);
}
