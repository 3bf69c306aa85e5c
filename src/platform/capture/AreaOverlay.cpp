/*
 * Shows the grabbed screens over the desktop, dimmed, and hands back the pixels the user picks, or
 * none on cancel. With a window list from chooseAmong, releasing the left button takes the lit
 * window; without one, a drag from m_from to m_to takes a rectangle. Positions are kept in global
 * desktop coordinates: paintEvent subtracts the corner of m_desktop, and deviceRect converts to
 * image pixels. Results and cancels go through finish, which calls m_done at most once.
 */
#include "platform/capture/AreaOverlay.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor dimming(0, 0, 0, 110);
constexpr int labelGap = 6;

// Sorts the corners, so a drag up or to the left gives the same rectangle as one down to the
// right.
QRectF between(QPointF from, QPointF to)
{
    return QRectF(QPointF(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                  QPointF(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
}

// Image pixels per desktop unit: a 3840-pixel image on a screen 1920 wide gives 2. A grab without
// width counts as 1.
double ratioOf(const AreaOverlay::Grab &grab)
{
    return grab.geometry.width() > 0 ? double(grab.image.width()) / grab.geometry.width() : 1.0;
}

} // namespace

AreaOverlay::AreaOverlay(QList<Grab> grabs, std::function<void(std::optional<QImage>)> done)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_grabs(std::move(grabs)),
      m_done(std::move(done))
{
    // Closing also deletes the overlay, so the handlers below deliver their result before they
    // call close().
    setAttribute(Qt::WA_DeleteOnClose);
    // A press that dismisses the popup is not passed on to the window beneath.
    setAttribute(Qt::WA_NoMouseReplay);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    for (const Grab &grab : m_grabs)
        m_desktop |= grab.geometry;
    setGeometry(m_desktop);
}

AreaOverlay::~AreaOverlay()
{
    // Destroyed without a result, the overlay still answers its caller, with none.
    finish(std::nullopt);
}

const AreaOverlay::Grab *AreaOverlay::grabAt(QPointF global) const
{
    for (const Grab &grab : m_grabs)
        if (QRectF(grab.geometry).contains(global))
            return &grab;
    return nullptr;
}

// Rounds the two edges rather than the size, so areas that share an edge also share it in pixels.
// At ratio 2, local x from 10.25 to 20.25 becomes 20.5 to 40.5, rounded to 21 and 41, a width of
// 20.
QRect AreaOverlay::deviceRect(const Grab &grab, QPointF from, QPointF to)
{
    const double ratio = ratioOf(grab);
    const QRectF local = between(from, to).translated(-QPointF(grab.geometry.topLeft()));
    const QPoint topLeft(int(std::lround(local.left() * ratio)), int(std::lround(local.top() * ratio)));
    const QPoint bottomRight(int(std::lround(local.right() * ratio)), int(std::lround(local.bottom() * ratio)));
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

std::optional<QImage> AreaOverlay::pixelsBetween(QPointF from, QPointF to) const
{
    const QRectF area = between(from, to);
    const Grab *under = grabAt(area.center());
    // A middle that lies on no screen, or an area without width or height, gives no picture.
    if (!under || area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    if (QRectF(under->geometry).contains(area)) {
        // Clipped because rounding can reach past the edge of the image.
        const QRect pixels = deviceRect(*under, from, to).intersected(under->image.rect());
        if (pixels.isEmpty())
            return std::nullopt;
        return under->image.copy(pixels);
    }
    // Across screens: each screen's part, at the pixel density of the one under the middle.
    const double ratio = ratioOf(*under);
    const QSize size(int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio)));
    if (size.isEmpty())
        return std::nullopt;
    QImage picture(size, under->image.format() == QImage::Format_Invalid ? QImage::Format_RGB32 : under->image.format());
    // Parts of the area that no screen covers stay black.
    picture.fill(Qt::black);
    QPainter painter(&picture);
    for (const Grab &grab : m_grabs) {
        const QRectF part = area.intersected(QRectF(grab.geometry));
        if (part.isEmpty())
            continue;
        const QRect source = deviceRect(grab, part.topLeft(), part.bottomRight()).intersected(grab.image.rect());
        // The source is in the grab's own pixels, while the target uses the ratio of the screen
        // under the middle, so drawImage scales parts from screens of another density.
        const QRectF target((part.topLeft() - area.topLeft()) * ratio, part.size() * ratio);
        painter.drawImage(target, grab.image, source);
    }
    return picture;
}

void AreaOverlay::chooseAmong(QList<QRect> windows)
{
    m_windows = std::move(windows);
    light(QCursor::pos());
}

// The first listed window containing the point wins, so where windows overlap the order of the
// list decides. Repaints only when the lit window changes.
void AreaOverlay::light(QPointF global)
{
    std::optional<QRect> lit;
    for (const QRect &window : std::as_const(m_windows))
        if (QRectF(window).contains(global)) {
            lit = window;
            break;
        }
    if (lit != m_lit) {
        m_lit = lit;
        update();
    }
}

void AreaOverlay::finish(std::optional<QImage> picture)
{
    if (!m_done)
        return;
    // Taken out before the call, so a callback that closes the overlay and comes back here finds
    // nothing left to call.
    auto done = std::move(m_done);
    m_done = nullptr;
    done(std::move(picture));
}

void AreaOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPointF origin = m_desktop.topLeft();
    for (const Grab &grab : m_grabs)
        painter.drawImage(QRectF(QPointF(grab.geometry.topLeft()) - origin, grab.geometry.size()), grab.image);

    QPainterPath dimmed;
    dimmed.addRect(rect());
    if (!m_windows.isEmpty()) {
        // The window under the pointer stands out of the dimming, outlined.
        if (!m_lit) {
            painter.fillPath(dimmed, dimming);
            return;
        }
        const QRectF lit = QRectF(*m_lit).translated(-origin);
        QPainterPath hole;
        hole.addRect(lit);
        painter.fillPath(dimmed.subtracted(hole), dimming);
        painter.setPen(QPen(QColor(0x2F, 0x8F, 0xFF), 3));
        // The pen is 3 wide and centred on its path; insetting by 1.5 keeps the outline inside the
        // window's frame.
        painter.drawRect(lit.adjusted(1.5, 1.5, -1.5, -1.5));
        return;
    }
    if (!m_from) {
        painter.fillPath(dimmed, dimming);
        return;
    }
    const QRectF area = between(*m_from, m_to).translated(-origin);
    QPainterPath hole;
    hole.addRect(area);
    painter.fillPath(dimmed.subtracted(hole), dimming);
    if (area.width() <= 0 || area.height() <= 0)
        return;
    // A pen of width 0 draws a line one pixel wide at any scale.
    painter.setPen(QPen(QColor(255, 255, 255, 230), 0));
    painter.drawRect(area);

    // The size the picture will have, beside the rectangle's lower right corner.
    QSize pixels = area.size().toSize();
    // Uses the same rounding as pixelsBetween, so the label matches the picture cut from a single
    // screen. With no screen under the middle it shows the size in desktop units.
    if (const Grab *under = grabAt(between(*m_from, m_to).center()))
        pixels = deviceRect(*under, *m_from, m_to).size();
    const QString label = QStringLiteral("%1 \u00D7 %2").arg(pixels.width()).arg(pixels.height());
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QSize text = painter.fontMetrics().size(Qt::TextSingleLine, label);
    QRectF box(QPointF(area.right() + labelGap, area.bottom() + labelGap), QSizeF(text.width() + 12, text.height() + 6));
    // Where the label would run off the overlay it moves back inside the rectangle's corner,
    // separately for each direction.
    if (box.right() > width())
        box.moveRight(area.right() - labelGap);
    if (box.bottom() > height())
        box.moveBottom(area.bottom() - labelGap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, label);
}

void AreaOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Any button other than the left one cancels.
    if (event->button() != Qt::LeftButton) {
        finish(std::nullopt);
        close();
        return;
    }
    // Windows are chosen on release, so a press starts no drag here.
    if (!m_windows.isEmpty())
        return;
    m_from = event->globalPosition();
    m_to = *m_from;
    update();
}

void AreaOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_windows.isEmpty()) {
        light(event->globalPosition());
        return;
    }
    if (!m_from)
        return;
    m_to = event->globalPosition();
    update();
}

void AreaOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_windows.isEmpty() && event->button() == Qt::LeftButton) {
        // The window's frame, whole.
        light(event->globalPosition());
        // The far corner is top left plus size, because QRect::bottomRight() lies one short: for a
        // window at 10 and 100 wide it gives 109, not 110.
        std::optional<QImage> picture =
            m_lit ? pixelsBetween(m_lit->topLeft(), QPointF(m_lit->topLeft()) + QPointF(m_lit->width(), m_lit->height()))
                  : std::nullopt;
        // A release outside the listed windows leaves the overlay open for another try.
        if (!picture)
            return;
        finish(std::move(picture));
        close();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_from)
        return;
    std::optional<QImage> picture = pixelsBetween(*m_from, event->globalPosition());
    // The drag ends whether or not it gave a picture, so later moves do not stretch the old
    // rectangle.
    m_from.reset();
    update();
    // A click without area: the user may still drag.
    if (!picture)
        return;
    finish(std::move(picture));
    close();
}

void AreaOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Covers a popup hidden by other means, which counts as a cancel. After a delivered picture,
// close() also arrives here, but finish then has nothing left to call.
void AreaOverlay::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    finish(std::nullopt);
}
