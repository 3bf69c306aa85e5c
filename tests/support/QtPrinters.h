/*
 * Overloads that gtest finds by argument-dependent lookup, so they have to stay in the global
 * namespace, where Qt's types are. A test that does not include them gets gtest's fallback
 * printing.
 */
#pragma once

// Readable failure messages for Qt's geometry and text types in gtest assertions.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <ostream>

inline void PrintTo(const QPointF &p, std::ostream *out)
{
    *out << "(" << p.x() << ", " << p.y() << ")";
}
inline void PrintTo(const QSizeF &s, std::ostream *out)
{
    *out << s.width() << " × " << s.height();
}
inline void PrintTo(const QRectF &r, std::ostream *out)
{
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " × " << r.height() << ")";
}
inline void PrintTo(const QRect &r, std::ostream *out)
{
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " × " << r.height() << ")";
}
// The quotes make an empty text and spaces at either end visible.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
