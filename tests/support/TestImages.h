#pragma once

// Small fixture pictures built in code, and picture comparison with a per-channel tolerance.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

namespace TestImages {

// A premultiplied RGBA picture filled with one colour (straight components).
QImage filled(int width, int height, QColor color);

// An asymmetric picture (distinct colour per quadrant plus a marker pixel at the top-left), so
// any flip or turn changes it.
QImage asymmetric(int width, int height);

// Vertical stripes of `period` pixels alternating black and white (for reduction tests: an
// area average gives mid grey, point sampling gives black or white).
QImage stripes(int width, int height, int period);

// A white picture with an antialiased black disc (for coverage-mask tests).
QImage antialiasedDisc(int size);

// Straight RGBA of one pixel, whatever the image format.
QColor pixel(const QImage &image, int x, int y);

// Compares two pictures (both converted to straight RGBA8888): same size, and every channel
// within `tolerance` levels. The failure message names the first differing pixels.
::testing::AssertionResult imagesNear(const QImage &actual, const QImage &expected, int tolerance = 0);

// A fresh folder inside the test sandbox.
QString freshFolder(const QString &name);

} // namespace TestImages
