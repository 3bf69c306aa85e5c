#include "controls/CoinBoard.h"

#include "objects/ColorString.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "platform/RectContains.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>
#include <map>
#include <mutex>

namespace {

constexpr double pitch = 22;
constexpr double diameter = 19;
constexpr double inset = 3.5;
constexpr double slotsTop = 87.5;
constexpr int slotCount = 22;
const QRectF titleRect(4, 70, CoinBoard::columns * pitch + 4, 14);

// The pattern under see-through coins: a 19-point disc of white with grey (0.72) quarters of
// its width, the top-left one grey. Made once per device ratio, smooth at its edge.
QImage coinChecker(double ratio)
{
    static std::mutex mutex;
    static std::map<int, QImage> made;
    const int key = int(std::lround(ratio * 100));
    const std::lock_guard lock(mutex);
    auto found = made.find(key);
    if (found != made.end())
        return found->second;
    const int side = int(std::ceil(diameter * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(ratio, ratio);
        QPainterPath disc;
        disc.addEllipse(QRectF(0, 0, diameter, diameter));
        painter.fillPath(disc, Qt::white);
        QPainterPath squares;
        const double s = diameter / 4;
        for (int row = 0; row < 4; ++row)
            for (int column = row % 2; column < 4; column += 2)
                squares.addRect(QRectF(s * column, s * row, s, s));
        painter.fillPath(squares.intersected(disc), QColor::fromRgbF(0.72f, 0.72f, 0.72f));
    }
    image.setDevicePixelRatio(ratio);
    return made.emplace(key, image).first->second;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

const QString modifiersHelp = QStringLiteral(". Click: left, right-click: right, ⇧-click: text, Ctrl-click: back fill, Alt-click: remove");
const QString paletteHelp = QStringLiteral(". Click: left (text with the Text tool), right-click: right, ⇧-click: text, Ctrl-click: back fill");

} // namespace

QSize CoinBoard::boardSize()
{
    const int height = int(std::ceil(double(slotCount) / columns)) * int(pitch) + 88;
    return QSize(columns * int(pitch) + 4, height);
}

const std::vector<std::vector<std::optional<QColor>>> &CoinBoard::coinPalette()
{
    static const std::vector<std::vector<std::optional<QColor>>> table = [] {
        const std::optional<QRgb> rows[columns][3] = {
            {std::nullopt, 0xFFFFFF, 0xB9BEC6}, {0x000000, 0x3A3F47, 0x7A808A}, {0x9B1C20, 0xE5383B, 0xFAD0D1},
            {0xB35A0B, 0xF28C28, 0xFDE1C4},     {0xB89400, 0xFFD60A, 0xFFF4B8}, {0x17753F, 0x2DBE6C, 0xC8F0D7},
            {0x0B6F6A, 0x14B8B0, 0xC2EFEC},     {0x173F97, 0x2F6FED, 0xCBDCFB}, {0x482795, 0x7B4FD6, 0xDDD0F5},
            {0x93245F, 0xE0449B, 0xF8CCE3},     {0x55341F, 0x8A5A3C, 0xD9C6B8},
        };
        std::vector<std::vector<std::optional<QColor>>> made;
        for (const auto &column : rows) {
            std::vector<std::optional<QColor>> shades;
            for (const std::optional<QRgb> &value : column)
                shades.push_back(value ? std::optional(QColor::fromRgb(*value)) : std::nullopt);
            made.push_back(shades);
        }
        return made;
    }();
    return table;
}

const std::vector<std::pair<QRectF, CoinBoard::Cell>> &CoinBoard::cells()
{
    static const std::vector<std::pair<QRectF, Cell>> laidOut = [] {
        std::vector<std::pair<QRectF, Cell>> made;
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < 3; ++j)
                made.emplace_back(QRectF(pitch * i + inset, pitch * j + inset, diameter, diameter),
                                  Fixed{coinPalette()[size_t(i)][size_t(j)]});
        for (int k = 0; k < slotCount; ++k)
            made.emplace_back(QRectF(pitch * (k % columns) + inset, pitch * (k / columns) + slotsTop, diameter, diameter),
                              Custom{k});
        return made;
    }();
    return laidOut;
}

std::optional<CoinBoard::Cell> CoinBoard::cellAt(QPointF point)
{
    for (const auto &[rect, cell] : cells())
        if (rectContains(rect.adjusted(-1.5, -1.5, 1.5, 1.5), point))
            return cell;
    return std::nullopt;
}

CoinBoard::CoinBoard(ToolSettings &settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    setFixedSize(boardSize());
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // The settings tell after each change, so a plain repaint request reads the new values.
    connect(&settings, &ToolSettings::changed, this, qOverload<>(&QWidget::update));
}

std::optional<QColor> CoinBoard::colorOf(const Cell &cell) const
{
    if (const auto *fixed = std::get_if<Fixed>(&cell))
        return fixed->color ? *fixed->color : transparentColor();
    const int slot = std::get<Custom>(cell).slot;
    const QList<QColor> &saved = m_settings.customColors();
    if (slot < 0 || slot >= saved.size())
        return std::nullopt;
    return saved[slot];
}

bool CoinBoard::applyClick(QPointF point, Qt::KeyboardModifiers modifiers, bool right)
{
    const std::optional<Cell> cell = cellAt(point);
    if (!cell)
        return false;
    if (const auto *custom = std::get_if<Custom>(&*cell)) {
        if (custom->slot >= m_settings.customColors().size()) {
            m_settings.addCustomColor(right ? m_settings.secondary() : m_settings.primary());
            return false;
        }
        if (modifiers & Qt::AltModifier) {
            m_settings.removeCustomColor(custom->slot);
            return false;
        }
    }
    const std::optional<QColor> color = colorOf(*cell);
    if (!color)
        return false;
    if (modifiers & Qt::ControlModifier) {
        m_settings.setBack(*color);
        if (m_settings.backStyle() == BackStyle::none)
            m_settings.setBackStyle(BackStyle::rounded);
        return true;
    }
    const bool shift = modifiers & Qt::ShiftModifier;
    if (!shift && right) {
        m_settings.setSecondary(*color);
        return true;
    }
    if (!shift && m_settings.activeTool() != Tool::text) {
        m_settings.setPrimary(*color);
        return true;
    }
    m_settings.setTextColor(*color);
    return true;
}

QString CoinBoard::toolTipAt(QPointF point) const
{
    const std::optional<Cell> cell = cellAt(point);
    if (!cell)
        return {};
    if (const auto *custom = std::get_if<Custom>(&*cell)) {
        const std::optional<QColor> color = colorOf(*custom);
        if (!color)
            return QStringLiteral("Empty slot. Click saves the left color, right-click saves the right color");
        return hexString(*color) + modifiersHelp;
    }
    const auto &fixed = std::get<Fixed>(*cell);
    if (!fixed.color)
        return QStringLiteral("Transparent. Every tool can paint see-through with it");
    return hexString(*fixed.color) + paletteHelp;
}

void CoinBoard::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QPalette &colours = palette();
    const double ratio = painter.device()->devicePixelRatioF();
    const QString left = hexString(m_settings.primary());
    const QString right = hexString(m_settings.secondary());

    painter.setFont(uiFont(10, QFont::DemiBold));
    painter.setPen(secondaryLabel(colours));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("My Colors"));

    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor accent = Palette::accent.resolve(colours);
    const QColor edge = withAlpha(primaryLabel(colours), 0.28);
    const QRectF dirty = QRectF(event->rect());
    for (const auto &[rect, cell] : cells()) {
        if (!rect.adjusted(-3, -3, 3, 3).intersects(dirty))
            continue;
        const std::optional<QColor> color = colorOf(cell);
        if (!color) {
            QPen dashed(tertiaryLabel(colours), 1, Qt::SolidLine, Qt::FlatCap);
            dashed.setDashPattern({2.5, 2.5});
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(rect.adjusted(1, 1, -1, -1));
            continue;
        }
        if (color->alpha() < 255)
            painter.drawImage(rect.topLeft(), coinChecker(ratio));
        painter.setPen(Qt::NoPen);
        painter.setBrush(*color);
        painter.drawEllipse(rect);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        const QString hex = hexString(*color);
        if (hex == left || hex == right) {
            // Butt ends: square ones would close the dashes' gaps.
            QPen ring(accent, 2, Qt::SolidLine, Qt::FlatCap);
            if (hex != left)
                ring.setDashPattern({1.5, 1});  // 3 on, 2 off at width 2
            painter.setPen(ring);
            painter.drawEllipse(rect.adjusted(-1.5, -1.5, 1.5, 1.5));
        }
    }
}

bool CoinBoard::isInMenu() const
{
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QMenu *>(w))
            return true;
    return false;
}

bool CoinBoard::countsAsRight(const QMouseEvent &event)
{
    return event.button() == Qt::RightButton
        || (event.button() == Qt::LeftButton && (event.modifiers() & Qt::MetaModifier));
}

void CoinBoard::mousePressEvent(QMouseEvent *event)
{
    // Every press is the board's, so none falls through to the menu around it.
    event->accept();
    if (!isInMenu() && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        applyClick(event->position(), event->modifiers(), countsAsRight(*event));
}

void CoinBoard::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void CoinBoard::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!isInMenu() || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    if (!applyClick(event->position(), event->modifiers(), countsAsRight(*event)))
        return;
    // Up to the menu bar: every open menu closes (a context menu wholly).
    while (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        menu->close();
}

void CoinBoard::showToolTipFor(const QMouseEvent &event)
{
    const QString text = toolTipAt(event.position());
    if (text != toolTip())
        setToolTip(text);
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // A shown tip would stay put for the next coin: show it anew, tied to this cell.
    QRect cellRect;
    for (const auto &[rect, cell] : cells())
        if (rectContains(rect.adjusted(-1.5, -1.5, 1.5, 1.5), event.position()))
            cellRect = rect.adjusted(-1.5, -1.5, 1.5, 1.5).toAlignedRect();
    QToolTip::showText(event.globalPosition().toPoint(), text, this, cellRect);
}

void CoinBoard::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    showToolTipFor(*event);
}

void CoinBoard::leaveEvent(QEvent *event)
{
    if (!toolTip().isEmpty())
        setToolTip(QString());
    QWidget::leaveEvent(event);
}
