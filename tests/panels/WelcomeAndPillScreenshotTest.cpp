/*
 * Saves pictures of the welcome card and of the viewer pill over a canvas host, with a few
 * visibility checks on the way. Each look sets the application palette first and then builds new
 * hosts under it, so no widget carries over from one picture to the next.
 */
#include "panels/ViewerPill.h"
#include "panels/WelcomeCard.h"
#include "panels/LinkButton.h"

#include "RevealHost.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// The welcome card over the canvas with and without its "Back to" link, and the pill with a
// note, light and dark.
TEST(WelcomeAndPillScreenshots, CardAndPillOverTheCanvas)
{
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const bool link : {false, true}) {
            RevealHost host(QSize(900, 560));
            if (link) {
                // Stored before the card is made and shown, because the card takes its link from
                // this value. Nothing here creates the file, as the path alone is enough for the
                // link.
                ASSERT_TRUE(host.store().setValue(QStringLiteral("LMLastPicture"),
                                                  PlistValue(QStringLiteral("/pics/Holiday/a.png"))));
            }
            // Declared after the host, so it is destroyed first and the host never deletes a child
            // that lives on the stack.
            WelcomeCard card(EditorActions{}, &host, &host.store());
            host.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(card.backLink()->isVisible(), link);
            WidgetGrab::saveScreenshots(host, QStringLiteral("welcome-card%1-%2").arg(link ? QStringLiteral("-back") : QString(), look));
        }
        RevealHost host(QSize(600, 400));
        ViewerPill pill(host.status(), &host);
        host.status().setNote(QStringLiteral("IMG_2041.jpg · 3 of 12"));
        host.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(pill.isVisible());
        WidgetGrab::saveScreenshots(host, QStringLiteral("viewer-pill-%1").arg(look));
    }
}

} // namespace
