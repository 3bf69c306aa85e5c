/*
 * Holds the scroll view at full size and lays a child over it that paints the corners. A resize
 * reaches the scroll view, then the corners, then onResize, so the callback finds both at their
 * new size.
 */
#include "panels/CanvasHost.h"

#include "canvas/CanvasScrollView.h"
#include "panels/palette/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The four corners outside the rounded rectangle, in the window colour, antialiased (a mask
// would cut them hard). Nothing at all when the radius is 0.
class RoundedCorners : public QWidget {
public:
    explicit RoundedCorners(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt does not fill the background, so the scroll view stays visible wherever nothing is
        // painted.
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Must start equal to m_radius, because setCornerRadius returns early for an unchanged value.
    double radius = 10;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (radius <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(outside.subtracted(inside), Palette::window.resolve(palette()));
    }
};

} // namespace

CanvasHost::CanvasHost(CanvasScrollView *scrollView, QWidget *parent) : QWidget(parent), m_scrollView(scrollView)
{
    setMinimumSize(minimumWidth, minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (scrollView) {
        // Changing the parent hides a widget, so show has to follow.
        scrollView->setParent(this);
        scrollView->show();
    }
    m_corners = new RoundedCorners(this);
    m_corners->raise();
}

void CanvasHost::setCornerRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    // The cast holds because the constructor makes m_corners a RoundedCorners and nothing here
    // replaces it.
    static_cast<RoundedCorners *>(m_corners)->radius = radius;
    m_corners->update();
}

void CanvasHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_scrollView)
        m_scrollView->setGeometry(rect());
    m_corners->setGeometry(rect());
    if (onResize)
        onResize();
}
