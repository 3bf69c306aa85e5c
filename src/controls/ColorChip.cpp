/*
 * Draws one colour as a ringed disc with a letter and opens a picker from it. A press and release
 * on the disc reach togglePicker(), which opens a popover holding an LMColorPicker made from the
 * chip's settings and target. What is chosen there goes to the settings and not to the chip; the
 * chip's colour changes only when setColor() is called.
 */
#include "controls/ColorChip.h"

#include "controls/LMColorPicker.h"
#include "controls/Popover.h"
#include "controls/Swatch.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/PanelSide.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The ring round the swatch reaches 1.5 beyond it: the swatch's widget leaves room for it.
constexpr int ringRoom = 2;

// The clickable disc. It reads colour and dimness from its chip while painting, so the chip has
// only to call update() on it after a change.
class ChipSwatch : public QWidget {
public:
    ChipSwatch(ColorChip &chip, int size) : QWidget(&chip), m_chip(chip), m_size(size)
    {
        setFixedSize(size + 2 * ringRoom, size + 2 * ringRoom);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Measures from the disc's centre, which lies ringRoom + r from the widget's corner. With size
    // 24 the centre is (14, 14) and r is 12: (26, 14) is just inside, while (4, 4) is 14.1 away
    // and outside.
    bool inside(QPointF point) const
    {
        const double r = m_size / 2.0;
        return std::hypot(point.x() - ringRoom - r, point.y() - ringRoom - r) <= r;
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // An ignored press goes on to the parent widget, so the corners round the disc don't
        // swallow clicks.
        if (event->button() == Qt::LeftButton && inside(event->position()))
            m_pressed = true;
        else
            event->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click counts only if it began and ended on the disc; dragging off before letting go
        // cancels it.
        const bool click = m_pressed && event->button() == Qt::LeftButton && inside(event->position());
        m_pressed = false;
        if (click)
            m_chip.togglePicker();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF circle(ringRoom, ringRoom, m_size, m_size);
        QPainterPath disc;
        disc.addEllipse(circle);
        // The opacity is undone before the rings are drawn, so a dim chip keeps its ring at full
        // strength.
        painter.save();
        painter.setOpacity(m_chip.isDim() ? 0.35 : 1);
        paintSwatch(painter, disc, m_chip.color());
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        // A pen of 3 centred on the disc's edge covers 1.5 on either side; the thin line that
        // follows runs along the middle of it.
        painter.setPen(QPen(Palette::card.resolve(palette()), 3));
        painter.drawEllipse(circle);
        QColor edge = primaryLabel(palette());
        edge.setAlphaF(0.35f);
        painter.setPen(QPen(edge, 1));
        painter.drawEllipse(circle);
    }

private:
    ColorChip &m_chip;
    int m_size;
    bool m_pressed = false;
};

} // namespace

ColorChip::ColorChip(const QString &label, ColorTarget target, ToolSettings &settings, int size, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_target(target), m_color(targetColor(settings, target))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The swatch widget already brings ringRoom of empty space, so 1 more makes the gap of 3.
    row->setSpacing(3 - ringRoom);
    m_swatch = new ChipSwatch(*this, size);
    row->addWidget(m_swatch);
    m_label = new QLabel(label);
    m_label->setFont(uiFont(9, QFont::Bold));
    row->addWidget(m_label);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(rawValue(target) + QStringLiteral(" color"));
    refreshLetter();
}

// The letter in the secondary label colour of whatever palette is in force.
void ColorChip::refreshLetter()
{
    QPalette letter = m_label->palette();
    letter.setColor(QPalette::WindowText, secondaryLabel(palette()));
    m_label->setPalette(letter);
}

void ColorChip::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshLetter();
    QWidget::changeEvent(event);
}

void ColorChip::setColor(const QColor &color)
{
    // The same colour held in another colour spec counts as a change.
    if (color == m_color && color.spec() == m_color.spec())
        return;
    m_color = color;
    m_swatch->update();
}

void ColorChip::setDim(bool dim)
{
    if (dim == m_dim)
        return;
    m_dim = dim;
    m_swatch->update();
}

void ColorChip::setHelp(const QString &help)
{
    if (toolTip() == help)
        return;
    setToolTip(help);
    m_swatch->setToolTip(help);
}

LMColorPicker *ColorChip::picker() const
{
    return m_popover ? qobject_cast<LMColorPicker *>(m_popover->content()) : nullptr;
}

void ColorChip::togglePicker()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    // Read now, never kept: the docked panel changes sides.
    const Popover::Side side = panelIsOnRight(this) ? Popover::Side::leading : Popover::Side::trailing;
    ToolSettings *settings = &m_settings;
    const ColorTarget target = m_target;
    m_popover = Popover::open(*m_swatch, side, [settings, target] { return new LMColorPicker(*settings, target); });
    // Cleared on closing, so the next click opens a new popover instead of closing the old one
    // again.
    connect(m_popover, &Popover::closed, this, [this] { m_popover = nullptr; });
}
