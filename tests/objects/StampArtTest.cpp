/*
 * Checks the outline text format and the stamp art built on it. Paths are written to text, parsed
 * back and compared element by element through a small letter-and-points form, because a painter
 * path spreads one curve over three entries. The art tests then follow an outline from a drawn
 * shape to a unit-sized text and out again into a box, including use from several threads at once.
 * The locale test changes settings of the whole process and puts them back before it checks its
 * results.
 */
#include "objects/StampArt.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Fills the unit square's width and height, so it is also what a larger triangle of the same form
// becomes once normalised. Closing adds a line back to the start, which the text shows as Z.
QPainterPath triangle()
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(1, 0);
    p.lineTo(0.5, 1);
    p.closeSubpath();
    return p;
}

// Gives a path of exactly the requested number of elements, the opening move included. All points
// stay within the unit square.
QPainterPath polyline(int elements)
{
    QPainterPath p;
    p.moveTo(0, 0);
    // QPainterPath drops a line to the point it is already at, so x alternates between 0.5 and
    // 0.25 to keep neighbours apart and the count exact, even after rounding to five decimals.
    for (int i = 1; i < elements; ++i)
        p.lineTo(i % 2 ? 0.5 : 0.25, double(i) / elements);
    return p;
}

// Elements as the outline text counts them: a cubic curve is one element.
struct Element {
    char letter;
    std::vector<QPointF> points;
};

// Lets tests count and compare paths in the units of the text. A line that closes a subpath
// appears as an ordinary L, since the path itself stores it that way.
std::vector<Element> elementsOf(const QPainterPath &path)
{
    std::vector<Element> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo())
            out.push_back({'M', {QPointF(e)}});
        else if (e.isLineTo())
            out.push_back({'L', {QPointF(e)}});
        else if (e.isCurveTo()) {
            // A curve is stored as its first control point followed by two data entries, the
            // second control point and the end point. Skipping those two keeps them from being
            // visited as elements of their own.
            out.push_back({'C', {QPointF(e), QPointF(path.elementAt(i + 1)), QPointF(path.elementAt(i + 2))}});
            i += 2;
        }
    }
    return out;
}

::testing::AssertionResult samePath(const QPainterPath &actual, const QPainterPath &expected, double tolerance)
{
    // Both paths are flattened first, so a difference in count or kind is reported before any
    // coordinates are compared. The tolerance is inclusive and applies to x and y separately.
    const auto a = elementsOf(actual);
    const auto e = elementsOf(expected);
    if (a.size() != e.size())
        return ::testing::AssertionFailure() << a.size() << " elements instead of " << e.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].letter != e[i].letter)
            return ::testing::AssertionFailure() << "element " << i << " is " << a[i].letter;
        // The letters match here, so both elements have the same number of points and one index
        // serves both.
        for (std::size_t j = 0; j < a[i].points.size(); ++j) {
            const QPointF d = a[i].points[j] - e[i].points[j];
            if (std::abs(d.x()) > tolerance || std::abs(d.y()) > tolerance)
                return ::testing::AssertionFailure() << "element " << i << " point " << j << " is off by ("
                                                     << d.x() << ", " << d.y() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// A comma-decimal C locale made in the sandbox (no locales are installed on a bare machine).
bool useCommaLocale()
{
    // A static initialiser runs once per process, so localedef is started at most once, and a
    // failure is remembered too.
    static const bool made = [] {
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty())
            return false;
        const QString folder = TestImages::freshFolder(QStringLiteral("locales"));
        QProcess process;
        process.start(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                  QStringLiteral("UTF-8"), folder + QStringLiteral("/de_DE.utf8")});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return false;
        // The C library searches LOCPATH when a locale is loaded, so it has to be set before the
        // setlocale call below.
        setenv("LOCPATH", QFile::encodeName(folder).constData(), 1);
        return true;
    }();
    // setlocale returns null when the locale cannot be loaded. On success the comma stays in force
    // for the whole process until the caller switches back.
    return made && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

} // namespace

TEST(OutlineText, WritesElementsWithFiveDecimals)
{
    // A rectangle is stored as a move and four lines, the last one returning to the start. That
    // last line is written as Z, so only three L remain.
    QPainterPath square;
    square.addRect(QRectF(0, 0, 1, 1));
    EXPECT_EQ(outlineText(square),
              QStringLiteral("M 0.00000 0.00000 L 1.00000 0.00000 L 1.00000 1.00000 L 0.00000 1.00000 Z"));
    EXPECT_EQ(outlineText(triangle()), QStringLiteral("M 0.00000 0.00000 L 1.00000 0.00000 L 0.50000 1.00000 Z"));

    QPainterPath curves;
    curves.moveTo(0.1, -0.25);
    // Shows the rounding: 1 / 3 becomes 0.33333 and 0.999999 becomes 1.00000.
    curves.cubicTo(0.2, 0.3, 0.4, 0.5, 1.0 / 3, 0.999999);
    curves.lineTo(0.1, -0.25);  // a return to the start that is not the last: stays a line
    curves.lineTo(0, 0);
    EXPECT_EQ(outlineText(curves),
              QStringLiteral("M 0.10000 -0.25000 C 0.20000 0.30000 0.40000 0.50000 0.33333 1.00000 "
                             "L 0.10000 -0.25000 L 0.00000 0.00000"));
}

TEST(OutlineText, KeepsThreeToSixThousandElements)
{
    struct Case { int elements; bool written; };
    // Each limit is tried from both sides: 2 and 3 elements at the lower end, 6000 and 6001 at the
    // upper.
    const Case cases[] = {{2, false}, {3, true}, {6000, true}, {6001, false}, {9000, false}};
    for (const Case &c : cases) {
        const QPainterPath path = polyline(c.elements);
        ASSERT_EQ(path.elementCount(), c.elements);
        const std::optional<QString> text = outlineText(path);
        EXPECT_EQ(text.has_value(), c.written) << c.elements << " elements";
        if (text) {
            EXPECT_EQ(parseOutline(*text).elementCount(), c.elements);
        }
    }
}

TEST(OutlineText, WritesPointsUnderACommaLocale)
{
    if (!useCommaLocale())
        GTEST_SKIP() << "no comma-decimal locale could be made (localedef missing)";
    // This sample is printed while the locale is active and proves later that the test ran under a
    // decimal comma, not under a silent fallback to a point.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.5f", 0.5);
    // A default-constructed QLocale copies the current default, which makes it possible to restore
    // it. Qt's default locale and the C locale are separate settings, so both are switched to
    // German.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<QString> text = outlineText(triangle());
    QLocale::setDefault(previous);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(printed, "0,50000");  // the locale is really in force
    EXPECT_EQ(text, QStringLiteral("M 0.00000 0.00000 L 1.00000 0.00000 L 0.50000 1.00000 Z"));
}

TEST(OutlineText, ParsingStopsAtTheFirstBadToken)
{
    struct Case {
        const char *text;
        const char *expected;  // written back, or "" for the empty path
        int elements;
    };
    // A command counts only when all its numbers are good; otherwise parsing keeps what came
    // before it. "M 0 0 C 0 1 1 1" lacks an end point and leaves just the move. Coordinates of 150
    // and -100 are refused while -99.99999 passes. A quadratic curve becomes a cubic: with start 0
    // and control 0.5, the first control x is 2/3 × 0.5 = 0.333333, and the closing Z adds a third
    // element.
    const Case cases[] = {
        {"M 0.5 0.5 L 1 1", "M 0.5 0.5 L 1 1", 2},
        {"L 1 1 M 0 0 L 1 0", "", 0},
        {"M 0 0 L 1 1 X L 0 1", "M 0 0 L 1 1", 2},
        {"M 0 0 L 150 0", "M 0 0", 1},
        {"M 0 0 L 1", "M 0 0", 1},
        {"   M  0 0    L 1  1  ", "M 0 0 L 1 1", 2},
        {"M 0 0 L -100 0", "M 0 0", 1},
        {"M 0 0 L -99.99999 0", "M 0 0 L -99.99999 0", 2},
        {"M 0 0 L 99.9 1e1", "M 0 0 L 99.9 10", 2},
        {"M 0 0 L inf 0", "M 0 0", 1},
        {"M 0 0 L nan 0", "M 0 0", 1},
        {"M 0 0 L 1,5 0", "M 0 0", 1},
        {"M 0 0 L 0x1 0", "M 0 0", 1},
        {"M\t0 0 L 1 1", "", 0},  // only spaces separate tokens
        {"M 0 0 l 1 1", "M 0 0", 1},
        {"", "", 0},
        {"Z", "", 0},
        {"M 0 0 Q 0.5 1 1 0 Z", "M 0 0 C 0.333333 0.666667 0.666667 0.666667 1 0 L 0 0", 3},
        {"M 0 0 C 0 1 1 1 1 0 L 1 -1", "M 0 0 C 0 1 1 1 1 0 L 1 -1", 3},
        {"M 0 0 C 0 1 1 1", "M 0 0", 1},
    };
    for (const Case &c : cases) {
        const QPainterPath parsed = parseOutline(QString::fromLatin1(c.text));
        if (c.elements > 0) {
            EXPECT_EQ(parsed.fillRule(), Qt::WindingFill);
        } else {
            EXPECT_EQ(parsed.elementCount(), 0) << "“" << c.text << "”";
        }
        // The expected text goes through the same parser, so the separate element count guards
        // against both sides stopping early in the same way.
        const QPainterPath expected = parseOutline(QString::fromLatin1(c.expected));
        EXPECT_TRUE(samePath(parsed, expected, 1e-6)) << "“" << c.text << "”";
        EXPECT_EQ(int(elementsOf(parsed).size()), c.elements) << "“" << c.text << "”";
    }
}

TEST(OutlineText, RoundTripsPathsToFiveDecimals)
{
    QPainterPath square;
    square.addRect(QRectF(0, 0, 1, 1));
    QPainterPath rings;  // two subpaths with curves
    rings.addEllipse(QRectF(0.1, 0.1, 0.8, 0.8));
    rings.addEllipse(QRectF(0.3, 0.3, 0.4, 0.4));
    QPainterPath open;
    // Six decimals force real rounding: 0.123456 is written as 0.12346, off by 0.000004 and so
    // within the half unit of the fifth decimal allowed below.
    open.moveTo(0.123456, 0.654321);
    open.quadTo(0.5, 1, 0.9, 0.1);
    open.lineTo(0.2, 0.2);
    for (const QPainterPath &path : {square, triangle(), rings, open, polyline(100)}) {
        const std::optional<QString> text = outlineText(path);
        ASSERT_TRUE(text.has_value());
        const QPainterPath back = parseOutline(*text);
        EXPECT_TRUE(samePath(back, path, 0.5e-5));
        EXPECT_EQ(outlineText(back), text);  // the same shape always gives the same text
    }
}

TEST(StampArt, BoxTable)
{
    struct Case { double size; double aspect; QPointF centre; QRectF box; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The size is the longer side and the aspect, width over height, gives the other: 72 at aspect
    // 2 is 72 × 36, at 0.5 it is 36 × 72. The corner is rounded to whole pixels as well, so a
    // centre of 0.6 with size 10 gives -4.4 and then -4.
    const Case cases[] = {
        {72, 2, {0, 0}, {-36, -18, 72, 36}},
        {72, 0.5, {0, 0}, {-18, -36, 36, 72}},
        {72, 100, {0, 0}, {-36, -1, 72, 1}},   // held to 50: 72 / 50 rounds to 1
        {72, 0.001, {0, 0}, {-1, -36, 1, 72}},  // held to 0.02: 1.44 rounds to 1
        {72, nan, {0, 0}, {-36, -1, 72, 1}},    // not a number counts as 50
        {10, 1, {0, 0}, {-5, -5, 10, 10}},
        {10, 1, {0.5, 0.5}, {-5, -5, 10, 10}},  // −4.5 rounds away from zero
        {10, 1, {0.6, 0.6}, {-4, -4, 10, 10}},
        {0, 1, {3, 3}, {3, 3, 1, 1}},           // at least one pixel
    };
    for (const Case &c : cases) {
        const StampArt art{.outline = QStringLiteral("M 0 0 L 1 0 L 1 1"), .aspect = c.aspect};
        EXPECT_EQ(art.box(c.size, c.centre), c.box) << c.size << " at aspect " << c.aspect;
    }
    const StampArt square{.aspect = 1};
    // A size or centre that is not finite gives a null rectangle, unlike a NaN aspect, which still
    // yields a box.
    EXPECT_TRUE(square.box(nan, {0, 0}).isNull());
    EXPECT_TRUE(square.box(10, {std::numeric_limits<double>::infinity(), 0}).isNull());
}

TEST(StampArt, FromPathAndFittedPath)
{
    // The bounds are 40 × 20 from (10, 20), hence aspect 2. The third point maps to ((30 - 10) /
    // 40, (40 - 20) / 20) = (0.5, 1), which makes the outline equal to the unit triangle.
    QPainterPath shape;
    shape.moveTo(10, 20);
    shape.lineTo(50, 20);
    shape.lineTo(30, 40);
    shape.closeSubpath();
    const std::optional<StampArt> art = StampArt::fromPath(shape);
    ASSERT_TRUE(art.has_value());
    EXPECT_EQ(art->outline, outlineText(triangle()));
    EXPECT_FALSE(art->picture.has_value());
    EXPECT_DOUBLE_EQ(art->aspect, 2);

    // Mapped into a box, the unit outline takes the box's place and size.
    const QPainterPath fitted = art->fittedPath(QRectF(100, 200, 40, 20));
    EXPECT_EQ(fitted.fillRule(), Qt::WindingFill);
    EXPECT_TRUE(samePath(fitted, shape.translated(90, 180), 1e-9));
    EXPECT_TRUE(samePath(art->fittedPath(QRectF(100, 200, 40, 20)), fitted, 0));  // from the cache

    // Art without an outline fits as its plain box.
    const StampArt plain{.aspect = 1};
    EXPECT_EQ(plain.fittedPath(QRectF(1, 2, 3, 4)).boundingRect(), QRectF(1, 2, 3, 4));
    EXPECT_TRUE(art->fittedPath(QRectF(0, 0, std::numeric_limits<double>::quiet_NaN(), 1)).isEmpty());

    // Degenerate bounds and unwritable outlines give no art.
    QPainterPath flat;
    // Bounds of 100 × 0.4 are too flat, although three elements would be enough for a text.
    flat.moveTo(0, 0);
    flat.lineTo(100, 0.4);
    flat.lineTo(50, 0);
    EXPECT_FALSE(StampArt::fromPath(flat).has_value());
    QPainterPath line;
    // Here the 10 × 10 bounds are fine, but two elements are too few to be written.
    line.moveTo(0, 0);
    line.lineTo(10, 10);
    EXPECT_FALSE(StampArt::fromPath(line).has_value());
    EXPECT_FALSE(StampArt::fromPath(polyline(6001)).has_value());
    EXPECT_FALSE(StampArt::fromPath(QPainterPath()).has_value());
}

TEST(StampArt, OutlineCacheIsSharedBetweenThreads)
{
    // The eight texts have 10 to 17 elements, all different in count, so an outline returned for
    // the wrong text shows up as a mismatch.
    std::vector<QString> texts;
    for (int i = 0; i < 8; ++i)
        texts.push_back(*outlineText(polyline(10 + i)));
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and the slots are read after the joins, so the
    // counters need no lock.
    std::vector<int> failures(8, 0);
    // The thread number is captured by value because the loop goes on changing it. It also shifts
    // the starting text, so in the same round the threads ask for different outlines.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const QString &text = texts[(t + round) % texts.size()];
                const StampArt art{.outline = text, .aspect = 1};
                if (art.fittedPath(QRectF(0, 0, 1, 1)).elementCount() != parseOutline(text).elementCount())
                    ++failures[t];
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

TEST(StampArt, EqualityAndHash)
{
    // The two strings differ in their code units but are canonically equivalent Unicode: one é as
    // a single character, the other as e plus a combining accent.
    const QString composed = QStringLiteral("M 0 0 L 1 0 L 1 1 \u00e9");
    const QString decomposed = QStringLiteral("M 0 0 L 1 0 L 1 1 e\u0301");
    const StampArt a{.outline = composed, .aspect = 2};
    const StampArt b{.outline = decomposed, .aspect = 2.0};
    EXPECT_EQ(a, b);
    // Equal values must hash alike or a hash container would miss them. The same holds for 0.0 and
    // -0.0 below, which compare equal though their bits differ.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (StampArt{.outline = composed, .aspect = 2.5}));
    EXPECT_NE(a, (StampArt{.outline = composed, .picture = QByteArray("x"), .aspect = 2}));
    EXPECT_NE(a, (StampArt{.aspect = 2}));
    EXPECT_EQ((StampArt{.aspect = 0.0}), (StampArt{.aspect = -0.0}));
    EXPECT_EQ(qHash(StampArt{.aspect = 0.0}), qHash(StampArt{.aspect = -0.0}));
    const StampArt nan{.aspect = std::numeric_limits<double>::quiet_NaN()};
    EXPECT_NE(nan, nan);
}
