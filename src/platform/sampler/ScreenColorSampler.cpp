/*
 * Runs a colour pick through replaceable parts: show calls the current implementation, by default
 * showOverlay. That one grabs the screens and hands the handler either to a SamplerOverlay or,
 * when the grabs are unusable, to the portal's picker. The hooks are static and shared by the
 * whole process.
 */
#include "platform/sampler/ScreenColorSampler.h"

#include "platform/sampler/PortalColorPicker.h"
#include "platform/sampler/SamplerOverlay.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace {

std::function<void()> &beepHook()
{
    static std::function<void()> beep;
    return beep;
}

// Grabs follow the order of QGuiApplication::screens(), which showOverlay relies on to pair them
// by index.
QList<QPixmap> grabScreens()
{
    QList<QPixmap> grabs;
    for (QScreen *screen : QGuiApplication::screens())
        grabs.append(screen->grabWindow(0));
    return grabs;
}

ScreenColorSampler::Grabber &grabber()
{
    static ScreenColorSampler::Grabber grab = grabScreens;
    return grab;
}

ScreenColorSampler::Implementation &implementation()
{
    static ScreenColorSampler::Implementation show = &ScreenColorSampler::showOverlay;
    return show;
}

} // namespace

// With an empty implementation the handler is still answered, with no colour.
void ScreenColorSampler::show(Handler handler)
{
    if (implementation())
        implementation()(std::move(handler));
    else if (handler)
        handler(std::nullopt);
}

// Returns the previous one so that the caller can put it back.
ScreenColorSampler::Implementation ScreenColorSampler::setImplementation(Implementation replacement)
{
    return std::exchange(implementation(), std::move(replacement));
}

void ScreenColorSampler::setBeep(std::function<void()> beep)
{
    beepHook() = std::move(beep);
}

ScreenColorSampler::Grabber ScreenColorSampler::setGrabber(Grabber replacement)
{
    return std::exchange(grabber(), std::move(replacement));
}

void ScreenColorSampler::showOverlay(Handler handler)
{
    // The grab comes first, so the overlay is not in the picture.
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QList<QPixmap> pixmaps = grabber() ? grabber()() : QList<QPixmap>();
    QList<SamplerOverlay::Grab> grabs;
    // All or nothing: one pixmap for two screens, or a single null pixmap, sends the whole pick to
    // the portal.
    bool refused = pixmaps.isEmpty() || pixmaps.size() != screens.size();
    for (qsizetype i = 0; !refused && i < pixmaps.size(); ++i) {
        if (pixmaps[i].isNull()) {
            refused = true;
            break;
        }
        grabs.append({screens[i]->geometry(), pixmaps[i].toImage()});
    }
    if (!refused) {
        // The overlay deletes itself when it closes, so nobody keeps the pointer. The handler is
        // moved only in the branch that is taken.
        auto *overlay = new SamplerOverlay(std::move(grabs), std::move(handler));
        overlay->show();
        overlay->activateWindow();
        return;
    }
    // The session keeps its pixels to itself: its own picker, where it has one.
    PortalColorPicker::pick([handler = std::move(handler)](std::optional<QColor> color, bool answered) {
        // Cancelling in the portal's picker counts as answered and stays silent.
        if (!answered && beepHook())
            beepHook()();
        if (handler)
            handler(color);
    });
}
