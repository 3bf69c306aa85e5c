/*
 * Shows a colour dialog inside a pop-up and ties it to one colour of the settings. The target
 * picks the getter that fills the picker at the start and the setter that runs on each change, so
 * edits take effect at once, with no confirming step.
 */
#include "editor/ColorPopover.h"

#include "objects/ToolSettings.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

ColorPopover::ColorPopover(ColorTarget target, ToolSettings &settings, QWidget *window)
    : QWidget(window, Qt::Popup), m_target(target), m_settings(settings), m_picker(new QColorDialog(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The click outside that closes it does nothing else: on the canvas it would paint.
    setAttribute(Qt::WA_NoMouseReplay);
    // A dialog is a window of its own by default; this flag makes it an ordinary child that the
    // layout can hold.
    m_picker->setWindowFlags(Qt::Widget);
    m_picker->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel |
                         QColorDialog::DontUseNativeDialog);
    // Set before the signal is connected, so that opening the pop-up does not write the colour
    // back to the settings.
    m_picker->setCurrentColor(current());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_picker);
    connect(m_picker, &QColorDialog::currentColorChanged, this, &ColorPopover::write);
}

QColor ColorPopover::current() const
{
    switch (m_target) {
    case ColorTarget::left: return m_settings.primary();
    case ColorTarget::right: return m_settings.secondary();
    case ColorTarget::back: return m_settings.back();
    case ColorTarget::text: return m_settings.textColor();
    }
    return m_settings.primary();
}

void ColorPopover::write(const QColor &color)
{
    // Converts colours picked in another model, such as HSV, so that the setters get RGB.
    const QColor srgb = color.toRgb();
    switch (m_target) {
    case ColorTarget::left: m_settings.setPrimary(srgb); break;
    case ColorTarget::right: m_settings.setSecondary(srgb); break;
    case ColorTarget::back: m_settings.setBack(srgb); break;
    case ColorTarget::text: m_settings.setTextColor(srgb); break;
    }
}

void ColorPopover::popUp(QPoint anchor)
{
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    // Below the anchor; above it when there is no room below; else as low as the screen allows.
    QPoint origin(anchor.x() - size.width() / 2, anchor.y() + 1);
    if (QScreen *screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->availableGeometry();
        // bottom() is the last row inside the area, hence the + 1. On a screen with rows 0 to
        // 1079, a height of 400 at anchor 900 would end at 1301, past 1080, so the top moves up to
        // 500.
        if (origin.y() + size.height() > area.bottom() + 1 && anchor.y() - size.height() >= area.top())
            origin.setY(anchor.y() - size.height());
        // The inner max keeps the upper limit from falling below the lower one, which clamp does
        // not allow; a pop-up wider than the screen starts at its left edge.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    setGeometry(QRect(origin, size));
    show();
}
