/*
 * Shows still images of the screens in one pop-up window and reports the pixel the user clicks.
 * Mouse moves update m_pointer, which paintEvent uses to place the magnifier, while a click reads
 * the colour from the grabs and not from the live screen. Clicks, Escape, hiding and destruction
 * all go through finish, which hands over the first answer and ignores later ones. Geometry and
 * pointer are in global points, and devicePixel converts them to image pixels.
 */
#include "platform/sampler/SamplerOverlay.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int loupePixels = 11;  // an odd count, the picked pixel in the middle
constexpr int loupeZoom = 9;
constexpr int loupeOffset = 24;

// The device pixel of a grab under a global point.
QPoint devicePixel(const SamplerOverlay::Grab &grab, QPoint global)
{
    // With a 1920-point-wide screen at (1920, 0) and a 3840-pixel-wide grab the ratio is 2, so
    // global (2000, 10) is local (80, 10) and pixel (160, 20). The width's ratio serves both axes.
    const double ratio = grab.geometry.width() > 0 ? double(grab.image.width()) / grab.geometry.width() : 1.0;
    const QPoint local = global - grab.geometry.topLeft();
    return QPoint(int(std::floor(local.x() * ratio)), int(std::floor(local.y() * ratio)));
}

} // namespace

SamplerOverlay::SamplerOverlay(QList<Grab> grabs, std::function<void(std::optional<QColor>)> done)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_grabs(std::move(grabs)),
      m_done(std::move(done))
{
    // The overlay frees itself on closing. WA_NoMouseReplay keeps the click that closes it from
    // being passed on to the window below.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_NoMouseReplay);
    // Without tracking, moves would arrive only while a button is held, and the magnifier would
    // not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    for (const Grab &grab : m_grabs)
        m_desktop |= grab.geometry;
    setGeometry(m_desktop);
    // Places the magnifier for the first paint, before any move event.
    m_pointer = QCursor::pos();
}

SamplerOverlay::~SamplerOverlay()
{
    // Covers an overlay destroyed without having given an answer.
    finish(std::nullopt);
}

// The first screen that contains the point decides. Rebuilding the colour from red, green and blue
// drops any alpha.
std::optional<QColor> SamplerOverlay::colorAt(QPoint global) const
{
    for (const Grab &grab : m_grabs) {
        if (!grab.geometry.contains(global))
            continue;
        const QPoint pixel = devicePixel(grab, global);
        if (!grab.image.rect().contains(pixel))
            return std::nullopt;
        const QColor colour = grab.image.pixelColor(pixel).toRgb();
        return QColor::fromRgb(colour.red(), colour.green(), colour.blue());
    }
    return std::nullopt;
}

void SamplerOverlay::finish(std::optional<QColor> color)
{
    if (!m_done)
        return;
    // Exactly once, and not from inside our own destruction's callers.
    auto done = std::move(m_done);
    m_done = nullptr;
    done(color);
}

void SamplerOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (const Grab &grab : m_grabs)
        painter.drawImage(QRect(grab.geometry.topLeft() - m_desktop.topLeft(), grab.geometry.size()), grab.image);

    // The magnifier: the pixels around the pointer, the middle one framed.
    const Grab *under = nullptr;
    for (const Grab &grab : m_grabs)
        if (grab.geometry.contains(m_pointer))
            under = &grab;
    if (!under)
        return;
    const QPoint centre = devicePixel(*under, m_pointer);
    const int half = loupePixels / 2;
    // QImage::copy fills the part outside the image with zero pixels, so near a screen edge the
    // piece stays 11 by 11 and the pointer's pixel stays in the middle.
    const QImage around = under->image.copy(QRect(centre - QPoint(half, half), QSize(loupePixels, loupePixels)));
    const int side = loupePixels * loupeZoom;
    QPoint at = m_pointer - m_desktop.topLeft() + QPoint(loupeOffset, loupeOffset);
    // The magnifier is 11 * 9 = 99 points wide. In a 1920-wide overlay starting at 0, a pointer at
    // 1850 would put it at 1874 to 1973, so it flips to the left: 1850 - 24 - 99 = 1727.
    if (at.x() + side > width())
        at.setX(m_pointer.x() - m_desktop.left() - loupeOffset - side);
    if (at.y() + side > height())
        at.setY(m_pointer.y() - m_desktop.top() - loupeOffset - side);
    const QRect loupe(at, QSize(side, side));
    painter.drawImage(loupe, around);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRect(loupe);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(loupe.adjusted(-1, -1, 1, 1));
    const QRect middle(at + QPoint(half * loupeZoom, half * loupeZoom), QSize(loupeZoom, loupeZoom));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(middle.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(middle.adjusted(-1, -1, 0, 0));
}

void SamplerOverlay::mousePressEvent(QMouseEvent *event)
{
    // The colour must be reported before close, since closing hides the widget and hideEvent would
    // answer with none.
    event->accept();
    if (event->button() == Qt::LeftButton)
        finish(colorAt(event->globalPosition().toPoint()));
    else
        finish(std::nullopt);
    close();
}

void SamplerOverlay::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->globalPosition().toPoint();
    update();
}

void SamplerOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A pop-up can also be hidden from outside; that counts as no pick, unless an answer was already
// given.
void SamplerOverlay::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    finish(std::nullopt);
}
