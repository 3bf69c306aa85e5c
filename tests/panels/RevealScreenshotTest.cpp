/*
 * Saves pictures of a test panel peeking over the canvas from the left, the right and the top, in
 * both palettes. One host per palette carries a side reveal and a top reveal, and each shot is
 * made by writing the peek flags into the shared status, announcing them and processing events.
 */
#include "panels/EdgeReveal.h"
#include "panels/SideReveals.h"

#include "RevealHost.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A test panel peeking in at each edge over the canvas, light and dark.
TEST(RevealScreenshots, APanelPeekingAtEachEdge)
{
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        RevealHost host(QSize(900, 560));
        EditorStatus &status = host.status();
        new SideReveals(host, status, 8, [] { return new TestPanel(QSize(220, 400)); });
        new EdgeReveal(host, status, Edge::top, 8,
                       {[&] { return status.toolPeek; },
                        [&](bool open) {
                            // The flag is a plain field, so writing it tells nobody; announce()
                            // has to follow.
                            status.toolPeek = open;
                            status.announce();
                        }},
                       [] { return new TestPanel(QSize(900, 56)); });
        host.show();
        QCoreApplication::processEvents();
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        struct Shot {
            const char *name;
            bool tool, side, right;
        };
        for (const Shot &shot : {Shot{"left", false, true, false}, Shot{"right", false, true, true},
                                 Shot{"top", true, false, false}}) {
            // All three flags are written before the single announcement, so no watcher sees a mix
            // of two shots.
            status.toolPeek = shot.tool;
            status.peekOnRight = shot.right;
            status.sidePeek = shot.side;
            status.announce();
            QCoreApplication::processEvents();
            // Catches a peek that was closed again while the events ran.
            EXPECT_EQ(status.sidePeek, shot.side);
            WidgetGrab::saveScreenshots(host, QStringLiteral("peek-%1-%2").arg(QLatin1String(shot.name), look));
        }
    }
}

} // namespace
