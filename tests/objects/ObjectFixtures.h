#pragma once

#include "objects/MarkObject.h"

#include <QImage>

// Small builders for object tests.
namespace ObjectFixtures {

MarkObject make(Tool tool, QPointF a, QPointF b, double size, const QString &left = QStringLiteral("#000000"));

// A transparent picture of the given size with `draw` run on a y-up canvas painter.
QImage drawn(int width, int height, const std::function<void(QPainter &)> &draw);

// PNG bytes of an image.
QByteArray png(const QImage &image);

} // namespace ObjectFixtures
