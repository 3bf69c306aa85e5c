#include "viewer/preview/PreviewImageView.h"

#include "platform/StartupMarks.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

PreviewImageView::PreviewImageView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void PreviewImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

QRectF PreviewImageView::fittedRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    // The thumbnail's pixels stand for points at its own pixel ratio: 1, since the model
    // decodes at the screen's ratio and the fit below scales it to the area.
    const double scale = std::min(width() / double(m_image.width()), height() / double(m_image.height()));
    const QSizeF size(m_image.width() * scale, m_image.height() * scale);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void PreviewImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(), m_image);
    KOLVANE_STARTUP_MARK_ONCE("first preview picture painted");
}

void PreviewImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !m_image.isNull() && onDoubleClick) {
        event->accept();
        onDoubleClick();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
