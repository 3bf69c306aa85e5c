#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <mutex>
#include <optional>

// A run of text in one font and one colour: what a text object, a bubble or a step marker
// shows.
struct StyledText {
    QString text;
    QFont font;
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft;  // of each line within the drawing width
};

// Fonts, measuring and drawing of object texts, usable from any thread.
//
// Font sizes are canvas pixels (fractional sizes kept). Lines are measured with the font's
// leading: every line, an empty one too, is ascent + descent + leading high, so an empty text
// is one empty line and a trailing line break adds an empty last line (the caret sits there).
// Hinting is off so that a text scaled with its object measures in proportion.
class TextEngine {
public:
    // The device every layout is made for: 72 dots per inch, so a font's point size is its size
    // in canvas pixels. One per thread.
    static const QPaintDevice *layoutDevice();

    // Held around every family-font lookup; the font database is shared by all threads.
    static std::mutex &fontLookupLock();

    // The font of `family` with the traits asked for, at `size` pixels. A family the font
    // database does not know gives the system font (bold weight when `bold`) instead: Qt would
    // otherwise silently pick some other family of its own.
    static QFont familyFont(const QString &family, double size, bool bold, bool italic);
    static QFont systemFont(double size, bool bold);

    // Width and height of the laid-out text. Without `wrapWidth` only line breaks end lines;
    // with it lines wrap at word boundaries, or anywhere in a word too long for the width.
    static QSizeF measure(const StyledText &text, std::optional<double> wrapWidth = std::nullopt);

    // Draws the text upright into `canvasRect` on a painter in y-up canvas coordinates: lines
    // from the rectangle's top edge (its larger y) down, each placed by the alignment within
    // the rectangle's width, wrapping there when `wrap`. Nothing is clipped. Subpixel font
    // smoothing is off; `antialias` false draws aliased glyphs. The painter's state is kept.
    static void draw(QPainter &painter, const StyledText &text, const QRectF &canvasRect,
                     bool wrap, bool antialias = true);

    // Draws with the top-left corner of the text's measured box at `topLeft` (canvas point).
    static void drawAt(QPainter &painter, const StyledText &text, QPointF topLeft,
                       bool antialias = true);
};
