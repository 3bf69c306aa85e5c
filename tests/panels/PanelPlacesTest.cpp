// The Info tab, the status strip and the adjust card in their places of the workbench.
#include "WorkbenchHost.h"

#include "panels/AdjustCard.h"
#include "panels/CanvasHost.h"
#include "panels/InfoTab.h"
#include "panels/SidePanel.h"
#include "panels/StatusStrip.h"
#include "platform/codec/MetadataOps.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each status change is followed by settle() before a position is read. The one strip pointer is
// used all through, so the strip has to survive the tool bar closing and Full View: it may be
// hidden, not rebuilt.
TEST(PanelPlaces, TheStripSitsAtopTheCanvasColumnSixLowerWithoutTheDockedDeckAndGoesInFullView)
{
    WorkbenchHost host;
    host.settings().setAutoHide(false);
    host.status().setToolbarOpen(true);
    host.status().setFocused(false);
    host.showActive();
    WorkbenchHost::settle();
    auto *strip = qobject_cast<StatusStrip *>(host.workbench().statusStrip());
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->height(), StatusStrip::stripHeight);
    // Kept to compare later: y() is relative to the parent, so 0 here and 6 below measure a real
    // shift only while the parent stays the same.
    const QWidget *column = strip->parentWidget();
    EXPECT_EQ(strip->y(), 0) << "directly under the docked deck";
    // bottom() is y plus height minus one, so a strip at 0 with height h ends on row h - 1 and a
    // canvas starting right at h still passes.
    EXPECT_LT(strip->geometry().bottom(), host.workbench().canvasHost()->y()) << "above the canvas";

    host.status().setToolbarOpen(false);
    WorkbenchHost::settle();
    EXPECT_EQ(strip->y(), 6) << "the tool bar merely closed";
    EXPECT_EQ(strip->parentWidget(), column);

    host.status().setFocused(true);
    WorkbenchHost::settle();
    EXPECT_FALSE(strip->isVisible()) << "absent in Full View";
    host.status().setFocused(false);
    WorkbenchHost::settle();
    EXPECT_TRUE(strip->isVisible());
}

TEST(PanelPlaces, TheInfoPageHoldsTheInfoTabOnTheWindowsMetadata)
{
    WorkbenchHost host;
    host.settings().setAutoHide(false);
    host.status().setFocused(false);
    host.status().setSideOpen(true);
    host.status().setDrawerTab(DrawerTab::info);
    host.showActive();
    WorkbenchHost::settle();
    SidePanel *panel = host.workbench().dockedSidePanel();
    ASSERT_TRUE(panel);
    auto *info = qobject_cast<InfoTab *>(panel->tabContent());
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(info->noMetadataNote()->isVisible());
    // Applying no value leaves nothing to strip. No settle() comes between this and the check, so
    // the tab has to follow the store at once.
    host.metadata().apply(std::nullopt, QStringLiteral("Strip Metadata"));
    EXPECT_FALSE(info->stripMenuButton()->isEnabled());
}

TEST(PanelPlaces, TheAdjustCardLiesOverTheCanvasBottomWhileAdjusting)
{
    WorkbenchHost host;
    host.showActive();
    // The filter kind is set before adjusting starts, so blur is already chosen when the card
    // appears.
    host.status().setFilterKind(Adjustment::Kind::blur);
    host.status().setAdjusting(true);
    WorkbenchHost::settle();
    auto *card = qobject_cast<AdjustCard *>(host.workbench().adjustCard());
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    const QWidget *canvas = host.workbench().canvasHost();
    EXPECT_EQ(card->parentWidget(), canvas);
    // The last row of the canvas is its height minus one, and 16 rows stay free under the card: in
    // a canvas 500 high the card ends on row 483 and rows 484 to 499 show.
    EXPECT_EQ(card->geometry().bottom(), canvas->height() - 1 - 16);
    auto *strip = qobject_cast<StatusStrip *>(host.workbench().statusStrip());
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->sizeMenuButton()->isEnabled()) << "the size menu cannot open";
    host.status().setAdjusting(false);
    WorkbenchHost::settle();
    // The accessor has to give null once adjusting ends, so a card that is merely hidden would
    // fail. The earlier card pointer may be dangling by now and is not used again.
    EXPECT_FALSE(host.workbench().adjustCard());
}

} // namespace

namespace {

// The Info tab on the docked side panel with the strip above the canvas, light and dark.
TEST(PanelPlacesScreenshots, TheInfoTabInTheSidePanel)
{
    for (const bool dark : {false, true}) {
        // Declared before the host, so the palette is in force while the widgets are built and is
        // put back only after they are gone.
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        WorkbenchHost host;
        host.settings().setAutoHide(false);
        host.status().setFocused(false);
        host.status().setSideOpen(true);
        host.status().setDrawerTab(DrawerTab::info);
        std::optional<ImageMetadata> value;
        // Only the first entry names std::pair; the element type is deduced from it and the other
        // braces convert to it. Each pass hands the value so far to setMetadataValue, so the four
        // entries gather in one record that starts out as none.
        for (const auto &[path, text] : {std::pair{"dc:title", "Boats at dusk"}, {"dc:rights", "© 2026 A. Painter"},
                                         {"tiff:Make", "Acme"}, {"exif:GPSLatitude", "48.649"}})
            value = setMetadataValue(QString::fromUtf8(text), QString::fromLatin1(path), value);
        host.metadata().setValue(value);
        host.metadata().setFacts({{QStringLiteral("Kind"), QStringLiteral("JPEG image")},
                                  {QStringLiteral("Size"), QStringLiteral("640 × 420")}});
        // Gives the strip a pointer text for the picture; fractions are cut off, so it reads "212,
        // 96".
        host.status().setCursor(QPointF(212.4, 96.8));
        host.showActive();
        WorkbenchHost::settle();
        ASSERT_TRUE(qobject_cast<InfoTab *>(host.workbench().dockedSidePanel()->tabContent()));
        WidgetGrab::saveScreenshots(host, QStringLiteral("workbench-info-tab-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

} // namespace
