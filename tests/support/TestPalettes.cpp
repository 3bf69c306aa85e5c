#include "TestPalettes.h"

#include <QApplication>

namespace TestPalettes {

namespace {

QPalette make(QColor window, QColor text, QColor base, QColor link)
{
    QPalette palette(window, window);  // button, window: the shades follow the window colour
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Link, link);
    // Disabled text half-way to the window colour, as a desktop's palettes have it; without it a
    // disabled item reads like an enabled one.
    const QColor faded = QColor::fromRgbF((text.redF() + window.redF()) / 2, (text.greenF() + window.greenF()) / 2,
                                          (text.blueF() + window.blueF()) / 2);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, faded);
    return palette;
}

} // namespace

QPalette light()
{
    return make(QColor(0xEF, 0xEF, 0xEF), QColor(0x10, 0x10, 0x10), QColor(Qt::white), QColor(0x00, 0x58, 0xD0));
}

QPalette dark()
{
    return make(QColor(0x2A, 0x2A, 0x2A), QColor(0xEE, 0xEE, 0xEE), QColor(0x1E, 0x1E, 0x1E), QColor(0x5A, 0xAE, 0xFF));
}

void setAppPalette(const QPalette &palette)
{
    QApplication::setPalette(palette);
    // Widgets learn of the change from a posted event; deliver just those so that the next grab
    // paints in the new palette without running anything else queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
}

ScopedAppPalette::ScopedAppPalette(const QPalette &palette) : m_previous(QApplication::palette())
{
    setAppPalette(palette);
}

ScopedAppPalette::~ScopedAppPalette()
{
    setAppPalette(m_previous);
}

} // namespace TestPalettes
