/*
 * Saves pictures of the workbench in its main arrangements: docked with layers, frames while
 * playing, Auto-Hide peeks and Full View. Each scene runs once per look, builds its own host under
 * that look's palette and adds the look's suffix to the picture names. Apart from a few checks
 * that guard later steps, the pictures themselves are the result. Peeks are set directly on the
 * status and announced, not reached with the pointer.
 */
#include "WorkbenchHost.h"

#include "model/Layer.h"
#include "objects/ColorString.h"
#include "panels/RenameField.h"
#include "panels/EdgeReveal.h"
#include "panels/FramesTab.h"
#include "panels/HiddenEdges.h"
#include "panels/LayerRow.h"
#include "panels/LayersTab.h"
#include "panels/SidePanel.h"
#include "panels/palette/Palette.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"
#include "support/WidgetGrab.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A picture worth looking at: a sky, a hill and a sun.
std::unique_ptr<CanvasModel> scenery()
{
    auto model = CanvasModel::blank(640, 420, QColor(Qt::white));
    QImage &pixels = model->activeLayer().backingForWriting();
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 420);
        sky.setColorAt(0, QColor(120, 180, 240));
        sky.setColorAt(1, QColor(230, 240, 250));
        painter.fillRect(pixels.rect(), sky);
        painter.setBrush(QColor(250, 200, 60));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(480, 110), 50, 50);
        painter.setBrush(QColor(70, 140, 80));
        // The ellipse spans 900 × 400 from (-120, 260), well past the 640 × 420 picture, so only
        // its upper part shows, as a hill.
        painter.drawEllipse(QRectF(-120, 260, 900, 400));
    }
    // The painting went straight into the layer's image, so the layer and then the model have to
    // be told. The painter's block has closed by now, so nothing is still drawing on the image.
    model->activeLayer().pixelsDidChange();
    model->refreshAfterEdit();
    return model;
}

// Four layers: the picture, a hidden one, one with objects and one at a third, the third active.
void fourLayers(CanvasModel &model)
{
    model.newLayer();
    model.renameLayer(QStringLiteral("Sketch"), 1);
    model.setLayerVisible(false, 1);
    model.newLayer();
    model.renameLayer(QStringLiteral("Labels"), 2);
    model.activeLayer().objects = {boxObject({40, 40, 120, 80}, QColor(220, 40, 90)), boxObject({200, 60, 80, 80}, Qt::blue),
                                   boxObject({320, 200, 60, 40}, Qt::darkGreen)};
    // The list was assigned directly on the active layer, which here is the one newLayer() has
    // just made, so the layer has to be told of it.
    model.activeLayer().objectsDidChange();
    model.newLayer();
    model.renameLayer(QStringLiteral("Haze over the whole picture, a long name that does not fit"), 3);
    model.setLayerOpacityLive(3, 0.333);
    // The last newLayer() left another layer active, so the one with objects is chosen again by
    // its index.
    model.selectLayer(2);
    model.refreshAfterEdit();
}

// Runs the scene once in light and once in dark. The palette holds only for the scene's own run,
// so a scene should make its widgets inside it. A failed ASSERT leaves just that run, and the
// other look still follows.
void inEachLook(const std::function<void(const QString &suffix)> &scene)
{
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        scene(dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    }
}

TEST(WorkbenchScreenshots, DockedWithFourLayersARenameAndADropOutline)
{
    inEachLook([](const QString &suffix) {
        WorkbenchHost host(QSize(1100, 720), scenery());
        fourLayers(host.model());
        host.showActive();
        auto *tab = host.workbench().dockedSidePanel()->findChild<LayersTab *>();
        ASSERT_TRUE(tab);
        // Rows run from the top layer down: row 0 is layer 3 and row 3 is layer 0, so the hidden
        // layer 1 is found at row 2.
        ASSERT_EQ(tab->rows().size(), 4);
        WidgetGrab::saveScreenshots(host.workbench(), "workbench-docked-layers" + suffix);
        // A rename field on the hidden layer, and a drag over the top row.
        tab->beginRename(tab->rows()[2]->id());
        // A real drag would wait for the mouse. This function takes its place while startDrag()
        // runs: it enters the top row, takes the picture and leaves again, and its IgnoreAction
        // reports that nothing was dropped.
        LayersTab::setDragExec([&](QDrag &) {
            tab->dragEntered(tab->rows()[0]->id());
            WorkbenchHost::settle();
            WidgetGrab::saveScreenshots(*host.workbench().dockedSidePanel(), "side-panel-rename-and-drop" + suffix);
            tab->dragLeft(tab->rows()[0]->id());
            return Qt::IgnoreAction;
        });
        tab->startDrag(*tab->rows()[3]);
        // The replacement is shared by all tabs and refers to locals of this scene, so it has to
        // be cleared before they go.
        LayersTab::setDragExec({});
    });
}

TEST(WorkbenchScreenshots, FramesDuringPlayback)
{
    inEachLook([](const QString &suffix) {
        WorkbenchHost host(QSize(1100, 720), scenery());
        host.model().addFrame(true);
        host.model().addFrame(true);
        host.model().setLoopCount(4);
        host.status().setDrawerTab(DrawerTab::frames);
        host.showActive();
        // Set once the window is up and then settled, so the picture shows the tab after it has
        // followed the status into playback.
        host.status().setPlayingFrame(1);
        WorkbenchHost::settle();
        WidgetGrab::saveScreenshots(*host.workbench().dockedSidePanel(), "side-panel-frames-playing" + suffix);
    });
}

TEST(WorkbenchScreenshots, AutoHidePeeksAndTip)
{
    inEachLook([](const QString &suffix) {
        WorkbenchHost host(QSize(1100, 720), scenery());
        fourLayers(host.model());
        host.settings().setAutoHide(true);
        host.showActive();
        WidgetGrab::saveScreenshots(host.workbench(), "workbench-autohide-tip" + suffix);
        // toolPeek is a plain field, so setting it tells nobody until announce() is called. The
        // deck is laid out before the side peek opens, because the side panel starts below the
        // deck's measured height.
        host.status().toolPeek = true;
        host.status().announce();
        WorkbenchHost::settle();
        host.status().sidePeek = true;
        host.status().announce();
        waitFor(450);  // the tip fades out
        WidgetGrab::saveScreenshots(host.workbench(), "workbench-autohide-side-under-deck" + suffix);
    });
}

TEST(WorkbenchScreenshots, FullViewWithTheDeckPeekAndItsCoin)
{
    inEachLook([](const QString &suffix) {
        WorkbenchHost host(QSize(1100, 720), scenery());
        // Turned on before the window shows, so the first picture has the tip with no peek open.
        // The deck's peek comes only after that picture is saved.
        host.status().setFocused(true);
        host.showActive();
        WidgetGrab::saveScreenshots(host.workbench(), "workbench-fullview-tip" + suffix);
        host.status().toolPeek = true;
        host.status().announce();
        WorkbenchHost::settle();
        WidgetGrab::saveScreenshots(host.workbench(), "workbench-fullview-deck-peek" + suffix);
    });
}

} // namespace
