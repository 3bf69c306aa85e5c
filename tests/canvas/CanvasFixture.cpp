#include "CanvasFixture.h"

#include "support/TestImages.h"

void CanvasFixture::SetUp()
{
    EditorStatus::resetLastFullView();
    settings.setFullViewOnStart(false);
    settings.setTool(m_tool);
    runQueuedWork();
}

void CanvasFixture::TearDown()
{
    EditorStatus::resetLastFullView();
}

void CanvasFixture::settle(CanvasTestWindow &window, double zoom)
{
    runQueuedWork();
    window.status().setFitsWindow(false);
    window.canvas().setZoom(zoom);
    runQueuedWork();
}

QPainterPath rectPath(QRectF rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

void select(CanvasModel &model, QRectF rect)
{
    model.selection = Selection::fromPath(rectPath(rect), false, model.width, model.height);
    model.onSelectionChange();
}

FloatingSelection floatingAt(QRectF rect, QColor color)
{
    return FloatingSelection{TestImages::filled(int(rect.width()), int(rect.height()), color), rect,
                             rectPath(QRectF(0, 0, rect.width(), rect.height())), false, {}};
}
