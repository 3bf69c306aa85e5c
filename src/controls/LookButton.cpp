/*
 * Keeps one cached flag, m_lit, in step with the settings, and draws from that flag. Each change
 * signal runs follow(), which recomputes the flag and schedules a repaint; symbol() and
 * paintEvent() read just the cached value. Clicks take a separate path through toggleCard(), where
 * m_popover decides between opening and closing.
 */
#include "controls/LookButton.h"

#include "controls/LookCard.h"
#include "controls/Popover.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int symbolSide = 14;
constexpr int gap = 4;
const QString lookTitle = QStringLiteral("Look");

} // namespace

LookButton::LookButton(ToolSettings &settings, QWidget *parent) : QAbstractButton(parent), m_settings(settings)
{
    setFont(uiFont(12));
    setFocusPolicy(Qt::NoFocus);
    setText(lookTitle);
    setToolTip(QStringLiteral("Back fill, shadow and smooth edges"));
    setAccessibleName(lookTitle);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&settings, &ToolSettings::changed, this, &LookButton::follow);
    connect(this, &QAbstractButton::clicked, this, &LookButton::toggleCard);
    follow();
}

// A back style left in the settings does not count while the active tool takes no backing; a
// shadow counts for every tool.
bool LookButton::lookInForce(const ToolSettings &settings)
{
    return settings.hasShadow() || (takesBacking(settings.activeTool()) && settings.backStyle() != BackStyle::none);
}

QString LookButton::symbol() const
{
    return m_lit ? QStringLiteral("square.fill.on.square.fill") : QStringLiteral("square.on.square");
}

Popover *LookButton::popover() const
{
    return m_popover;
}

void LookButton::follow()
{
    const bool lit = lookInForce(m_settings);
    if (lit == m_lit)
        return;
    m_lit = lit;
    update();
}

QSize LookButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The extra 4 is a 2-point margin on each side, matching paintEvent(): the symbol starts at 2,
    // the text at 2 + 14 + 4 = 20.
    return QSize(symbolSide + gap + metrics.horizontalAdvance(lookTitle) + 4, std::max(symbolSide, metrics.height()) + 4);
}

void LookButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor ink = m_lit ? Palette::accent.resolve(palette()) : primaryLabel(palette());
    const QRectF square(2, (height() - symbolSide) / 2.0, symbolSide, symbolSide);
    paintSymbol(painter, symbol(), square, isDown() ? ink.darker(130) : ink);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(square.right() + gap, 0, width() - square.right() - gap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, lookTitle);
}

void LookButton::toggleCard()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    ToolSettings *settings = &m_settings;
    m_popover = Popover::open(*this, Popover::Side::bottom, [settings] { return new LookCard(*settings); });
    // Cleared on closing, without waiting for the popover's destruction, so that the next click
    // opens a new card.
    connect(m_popover, &Popover::closed, this, [this] { m_popover = nullptr; });
}
