/*
 * Paints a widget off screen into an image sized in device pixels. Both renderers start from the
 * same transparent canvas and differ in fill and render flags; saving picks one of them for each
 * scale.
 */
#include "support/WidgetGrab.h"

#include <QDir>
#include <QWidget>

#include <cmath>

namespace {

QImage canvasFor(const QWidget &widget, double ratio)
{
    // Rounded up so a fractional ratio keeps the last partial row and column: 33 points at 1.5
    // give 49.5, so 50 pixels.
    QImage image(QSize(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage's pixels are uninitialised, and unpainted ones must read as transparent.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

namespace WidgetGrab {

QImage render(QWidget &widget, double ratio)
{
    QImage image = canvasFor(widget, ratio);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage renderOnWindow(QWidget &widget, double ratio)
{
    QImage image = canvasFor(widget, ratio);
    image.fill(widget.palette().window().color());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

void saveScreenshots(QWidget &widget, const QString &name, Background background)
{
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (const int ratio : {1, 2})
        (background == Background::window ? renderOnWindow(widget, ratio) : render(widget, ratio)).save(QDir(folder).filePath(name + QStringLiteral("@%1x.png").arg(ratio)));
}

} // namespace WidgetGrab
