// Grabs of the test window in the light and the dark palette, saved for looking at
// (tools/screenshots.sh makes them at one and two pixels per point).
#include "CanvasTestWindow.h"
#include "SharedSettingsGuard.h"

#include "panels/palette/Palette.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

struct Look {
    const char *name;
    QPalette palette;
};

TEST(CanvasScreenshots, ALargePictureAtFitAndZoomedInOverTheBackdrop)
{
    SharedSettingsGuard guard;
    guard.settings().setFullViewOnStart(false);
    guard.settings().setShrinkToFit(true);
    EditorStatus::resetLastFullView();
    const Look looks[] = {{"light", TestPalettes::light()}, {"dark", TestPalettes::dark()}};
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        TestPalettes::ScopedAppPalette palette(look.palette);
        auto window = CanvasTestWindow::blank(4000, 3000);
        window->showActive();
        const QColor backdrop = Palette::backdrop.resolve(look.palette);

        QImage fit = window->grab();
        window->saveGrab(QStringLiteral("canvas-fit-") + QLatin1String(look.name));
        EXPECT_FALSE(window->scroll().horizontalBar()->isVisible());
        EXPECT_FALSE(window->scroll().verticalBar()->isVisible());
        const qreal dpr = fit.devicePixelRatio();
        EXPECT_EQ(TestImages::pixel(fit, 2, 2), backdrop);
        EXPECT_EQ(TestImages::pixel(fit, int(990 * dpr), int(790 * dpr)), backdrop);

        window->status().setFitsWindow(false);
        window->canvas().setZoom(4);
        runQueuedWork();
        QImage zoomed = window->grab();
        window->saveGrab(QStringLiteral("canvas-zoom4-") + QLatin1String(look.name));
        QScrollBar *h = window->scroll().horizontalBar();
        QScrollBar *v = window->scroll().verticalBar();
        EXPECT_TRUE(h->isVisible());
        EXPECT_TRUE(v->isVisible());
        // Zoomed about the middle of a centred picture: both thumbs stay in the middle.
        EXPECT_NEAR(h->value(), h->maximum() / 2.0, 2);
        EXPECT_NEAR(v->value(), v->maximum() / 2.0, 2);
        EXPECT_NE(TestImages::pixel(zoomed, 2, 2), backdrop);  // the picture covers the window
    }
}

} // namespace
