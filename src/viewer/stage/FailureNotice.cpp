/*
 * Draws one fixed sentence beside a warning symbol on a card. The size hint and the painting use
 * the same inset, icon side and gap, so at its hinted size the widget has room for the whole line.
 */
#include "viewer/stage/FailureNotice.h"

#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double inset = 12;
constexpr double iconSide = 16;
constexpr double gap = 6;

} // namespace

const QString FailureNotice::text = QStringLiteral("This video can't be played");

FailureNotice::FailureNotice(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(uiFont(13));
}

QSize FailureNotice::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up, since a lost fraction of a pixel could clip the last letter. The taller of icon
    // and text sets the height: with a text line of 15, 2 × 12 + 16 gives 40.
    return QSize(int(std::ceil(2 * inset + iconSide + gap + metrics.horizontalAdvance(text))),
                 int(std::ceil(2 * inset + std::max(iconSide, metrics.height()))));
}

void FailureNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()), 12, palette());
    const QRectF inside = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QColor ink = palette().color(QPalette::WindowText);
    paintSymbol(painter, QStringLiteral("exclamationmark.triangle"),
                QRectF(inside.left(), inside.center().y() - iconSide / 2, iconSide, iconSide), ink);
    painter.setPen(ink);
    painter.drawText(inside.adjusted(iconSide + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}
