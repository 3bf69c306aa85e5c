/*
 * The button paints the current stamp and a chevron, and toggles a StampPicker in a popover. The
 * stamp is read from the settings at each paint, so a change of stamp or a newly decoded picture
 * needs only a repaint. m_popover is set while a picker is open and decides whether a click opens
 * or closes.
 */
#include "controls/StampButton.h"

#include "controls/Popover.h"
#include "controls/StampPicker.h"
#include "objects/ObjectPictures.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Symbols.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

constexpr double stampSide = 18;
constexpr double chevronSide = 8;
constexpr double gap = 5;

} // namespace

StampButton::StampButton(ToolSettings &settings, StampStore &store, QWidget *parent)
    : QAbstractButton(parent), m_settings(settings), m_store(store)
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Choose a stamp, or make your own"));
    setAccessibleName(toolTip());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&settings, &ToolSettings::stampChanged, this, [this] {
        m_image = QImage();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &StampButton::togglePicker);
    // A picture stamp shows once its picture is decoded.
    connect(&ObjectPictures::shared(), &ObjectPictures::arrived, this, qOverload<>(&QWidget::update));
}

Popover *StampButton::popover() const
{
    return m_popover;
}

QSize StampButton::sizeHint() const
{
    // The 4 is a margin of 2 on each side, which paintEvent() starts from: ceil(18 + 5 + 8) + 4 =
    // 35 wide and 22 high.
    return QSize(int(std::ceil(stampSide + gap + chevronSide)) + 4, int(stampSide) + 4);
}

void StampButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double ratio = painter.device()->devicePixelRatioF();
    const QColor ink = primaryLabel(palette());
    const ObjectPictures::ScreenPaint screen;  // a picture still being decoded is left out
    // Made in device pixels to stay sharp: 27 across at a ratio of 1.5.
    const StampTemplateImage made = templateImage(m_settings.stamp(), int(std::lround(stampSide * ratio)));
    m_image = made.image;
    m_image.setDevicePixelRatio(ratio);
    if (made.isTemplate) {
        QPainter tint(&m_image);
        // SourceIn keeps the image's coverage and replaces its colour with the ink. The rectangle
        // is in points, which works because the ratio was set on the image first; the inner
        // painter ends with this block, before the image is drawn.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(0, 0, stampSide, stampSide), ink);
    }
    const double top = (height() - stampSide) / 2;
    painter.drawImage(QRectF(2, top, stampSide, stampSide), m_image);
    paintSymbol(painter, QStringLiteral("chevron.down"),
                QRectF(2 + stampSide + gap, (height() - chevronSide) / 2, chevronSide, chevronSide), ink);
}

void StampButton::togglePicker()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    ToolSettings *settings = &m_settings;
    StampStore *store = &m_store;
    // The popover belongs to the window, not to this button, so the picker's callback may run
    // after the button is gone and has to check.
    QPointer<StampButton> self(this);
    m_popover = Popover::open(*this, Popover::Side::bottom, [settings, store, self] {
        return new StampPicker(*settings, *store, [self] {
            if (self && self->m_popover)
                self->m_popover->close();
        });
    });
    // `closed` comes before the popover is actually deleted. Clearing the pointer here lets the
    // next click open a new one instead of closing the old one again.
    connect(m_popover, &Popover::closed, this, [this] { m_popover = nullptr; });
}
