/*
 * Asks the desktop portal for a colour through PortalRequest and turns its answer into a QColor
 * plus a flag telling whether a portal responded.
 */
#include "platform/sampler/PortalColorPicker.h"

#include "platform/portal/PortalRequest.h"

#include <QDBusArgument>
#include <QVariantMap>

#include <algorithm>

namespace PortalColorPicker {

void pick(std::function<void(std::optional<QColor>, bool)> done)
{
    const QString screenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
    if (!PortalRequest::isRunning()) {
        done(std::nullopt, false);
        return;
    }
    PortalRequest::start(screenshot, QStringLiteral("PickColor"), {}, [done = std::move(done)](PortalRequest::Outcome outcome) {
        // An error, or a portal that left the bus, counts as unanswered.
        if (outcome.kind != PortalRequest::Outcome::Kind::response) {
            done(std::nullopt, false);
            return;
        }
        // "color" is a (ddd) struct.
        std::optional<QColor> color;
        const auto found = outcome.results.constFind(QStringLiteral("color"));
        // A cancelled request has a non-zero code: no colour, but still answered.
        if (outcome.code == 0 && found != outcome.results.cend()) {
            // The struct arrives inside a variant and has to be unpacked by hand, in red, green,
            // blue order.
            const QDBusArgument argument = found->value<QDBusArgument>();
            double rgb[3] = {0, 0, 0};
            argument.beginStructure();
            argument >> rgb[0] >> rgb[1] >> rgb[2];
            argument.endStructure();
            // Clamping turns (1.2, 0.5, -0.1) into (1.0, 0.5, 0.0).
            color = QColor::fromRgbF(float(std::clamp(rgb[0], 0.0, 1.0)), float(std::clamp(rgb[1], 0.0, 1.0)),
                                     float(std::clamp(rgb[2], 0.0, 1.0)));
        }
        done(color, true);
    });
}

} // namespace PortalColorPicker
