#pragma once

#include <QList>
#include <QPainterPath>

// Boolean operations on filled paths and stroked copies of paths.
//
// Every input of a boolean operation is read with the non-zero winding rule, whatever fill rule
// it carries. Qt's path clipper turns each curve into about one straight piece per unit of the
// curve's extent (64 at most), so the inputs are scaled up for the operation and the result is
// scaled back: small curves keep their roundness. The results are re-oriented (see
// `reoriented`), carry the winding fill rule and fill the same region under either rule.
namespace PathOps {

// The union of two filled paths.
QPainterPath united(const QPainterPath &a, const QPainterPath &b);

// The union of several filled paths, taken left to right; empty for an empty list.
QPainterPath united(const QList<QPainterPath> &parts);

// The region of `a` outside `b`.
QPainterPath subtracted(const QPainterPath &a, const QPainterPath &b);

// The outline of `path` stroked at `width`: open subpaths get caps at their ends, closed ones
// are joined all round; a subpath without length gets its round dot (see capDots). Its loops at joins overlap, so it is filled with the winding rule,
// which it carries; the boolean operations above take it as it is.
QPainterPath stroked(const QPainterPath &path, double width, Qt::PenCapStyle cap = Qt::RoundCap,
                     Qt::PenJoinStyle join = Qt::RoundJoin, double miterLimit = 10);

// The round caps of the subpaths of `path` that have no length (every point the same, or the
// whole path a single move): discs of diameter `width` at those points; empty for other caps. Qt's stroker draws nothing
// for such subpaths; the usual model draws a round dot there.
QPainterPath capDots(const QPainterPath &path, double width, Qt::PenCapStyle cap);

// The same contours, each closed, turned so that the winding rule fills what the even-odd rule
// fills: a contour inside an even number of others (an outer boundary) runs with positive
// signed area in the path's own coordinates (counter-clockwise when y grows upwards), one
// inside an odd number (a hole) runs the other way. Contours without area are dropped. Meant
// for contours that do not cross each other, as boolean results are.
QPainterPath reoriented(const QPainterPath &path);

} // namespace PathOps
