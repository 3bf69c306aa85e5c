/*
 * Saves pictures of the status strip in viewer and edit mode, in both palettes. The fixture's
 * status is filled first and a new strip is then built on it, so each picture shows what a strip
 * picks up at construction rather than through later changes.
 */
#include "PanelFixture.h"

#include "panels/StatusStrip.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QCoreApplication>

namespace {

class StatusStripScreenshots : public PanelFixture {};

// In viewer mode with a place, a selection and the pointer; in edit mode with three frames.
TEST_F(StatusStripScreenshots, ViewerAndEditMode)
{
    // With the frame the model starts with this makes three; index 1 reads "Frame 2 of 3".
    model->addFrame(false);
    model->addFrame(false);
    model->selectFrame(1);
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const bool viewing : {true, false}) {
            status->setViewing(viewing);
            status->setPlace(EditorStatus::Place{3, 12});
            // The selection is rounded to "240 × 136", while the pointer below is cut to "812,
            // 403".
            status->setSelectionSize(QSizeF(240.4, 135.6));
            status->setCursor(QPointF(812.7, 403.2));
            status->setZoom(0.5);
            status->setFitsWindow(viewing);
            StatusStrip strip(*settings, *model, *status, recordingActions());
            strip.resize(1100, StatusStrip::stripHeight);
            strip.show();
            QCoreApplication::processEvents();
            WidgetGrab::saveScreenshots(strip, QStringLiteral("status-strip-%1-%2")
                                                   .arg(viewing ? QStringLiteral("viewer") : QStringLiteral("edit"), look));
        }
    }
}

} // namespace
