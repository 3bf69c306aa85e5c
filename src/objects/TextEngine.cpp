#include "objects/TextEngine.h"

#include <QFontDatabase>
#include <QImage>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Largest font size laid out; beyond it text from a damaged file would only waste memory.
constexpr double maximumFontSize = 100000;
// The measuring limit of a line without wrapping.
constexpr double maximumLineWidth = 100000;

bool usableSize(double size)
{
    return std::isfinite(size) && size > 0;
}

void setSize(QFont &font, double size)
{
    // A size that is not a number (from a damaged file) lays out as the smallest text.
    font.setPointSizeF(std::isfinite(size) ? std::clamp(size, 0.01, maximumFontSize) : 0.01);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
}

QStringList paragraphsOf(const QString &text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QChar(u'\r'), QChar(u'\n'));
    unified.replace(QChar::LineSeparator, QChar(u'\n'));
    unified.replace(QChar::ParagraphSeparator, QChar(u'\n'));
    return unified.split(QChar(u'\n'));
}

struct Laid {
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    QSizeF size;
};

// Lines are laid out `lineWidth` wide (the alignment places them within it), wrapping there
// when `wrap`.
Laid layOut(const StyledText &text, bool wrap, double lineWidth, bool antialias)
{
    Laid laid;
    if (!usableSize(text.font.pointSizeF()))
        return laid;
    QFont font = text.font;
    if (!antialias)
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoAntialias));

    QTextOption option;
    option.setAlignment(text.alignment);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    lineWidth = std::isfinite(lineWidth) ? std::clamp(lineWidth, 0.0, maximumLineWidth) : maximumLineWidth;

    double y = 0;
    double width = 0;
    for (const QString &paragraph : paragraphsOf(text.text)) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font, TextEngine::layoutDevice());
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
            width = std::max(width, line.naturalTextWidth());
        }
        layout->endLayout();
        laid.layouts.push_back(std::move(layout));
    }
    laid.size = QSizeF(width, y);
    return laid;
}

// Callers hold fontLookupLock.
QFont makeSystemFont(double size, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    setSize(font, size);
    return font;
}

} // namespace

// Layouts are made for a device of 72 dots per inch, where a point is a pixel: a font's point
// size is then its canvas size, fractions included.
const QPaintDevice *TextEngine::layoutDevice()
{
    thread_local const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
        image.setDotsPerMeterX(2835);  // 72.009 dpi, which Qt reports as 72
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

std::mutex &TextEngine::fontLookupLock()
{
    static std::mutex lock;
    return lock;
}

QFont TextEngine::systemFont(double size, bool bold)
{
    std::lock_guard lock(fontLookupLock());
    return makeSystemFont(size, bold);
}

QFont TextEngine::familyFont(const QString &family, double size, bool bold, bool italic)
{
    std::lock_guard lock(fontLookupLock());
    if (family.isEmpty() || !QFontDatabase::hasFamily(family))
        return makeSystemFont(size, bold);
    QFont font(family);
    font.setFamilies({family});
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    setSize(font, size);
    return font;
}

QSizeF TextEngine::measure(const StyledText &text, std::optional<double> wrapWidth)
{
    return layOut(text, wrapWidth.has_value(), wrapWidth.value_or(maximumLineWidth), true).size;
}

void TextEngine::draw(QPainter &painter, const StyledText &text, const QRectF &canvasRect,
                      bool wrap, bool antialias)
{
    const QRectF r = canvasRect.normalized();
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width())
        || !std::isfinite(r.height()))
        return;
    const Laid laid = layOut(text, wrap, r.width(), antialias);
    if (laid.layouts.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);
    painter.setPen(text.color);
    // Un-flip around the rectangle's top-left corner: lines run down in y-down coordinates.
    painter.translate(r.left(), r.bottom());
    painter.scale(1, -1);
    for (const auto &layout : laid.layouts)
        layout->draw(&painter, QPointF(0, 0));
    painter.restore();
}

void TextEngine::drawAt(QPainter &painter, const StyledText &text, QPointF topLeft, bool antialias)
{
    const QSizeF size = measure(text);
    draw(painter, text, QRectF(topLeft.x(), topLeft.y() - size.height(), size.width(), size.height()),
         false, antialias);
}
