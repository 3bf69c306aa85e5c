// The shortcuts help as the real message box shows it on a laptop-sized screen: it stays on
// the screen and its explanation scrolls to the last line; shorter alerts keep their look.
#include "app/AboutPanel.h"
#include "app/AppDelegate.h"
#include "app/AppIcon.h"
#include "app/Credits.h"
#include "documents/MessageBoxPrompter.h"
#include "documents/support/ModalDriver.h"
#include "support/TestPalettes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Tests that inspect a message box while its modal call is still blocked. A callback is armed with
// whenModal, the alert is started, and the callback reads the live box into locals and closes it,
// which lets the blocked call return. The callback has to be armed first, because nothing else
// here would close the box. sample supplies text of a chosen length, and shown wraps one such run
// and returns what it saw as a Fit. The last test photographs windows in both palettes instead of
// checking sizes.
QString sample(int lines)
{
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << QStringLiteral("Line %1 of the explanation.").arg(i);
    return text.join(QLatin1Char('\n'));
}

// The flags start false, so a callback that never runs fails the expectations instead of passing
// them unnoticed.
struct Fit {
    bool onScreen = false;
    bool scrolls = false;
    bool lastLineReached = false;
};

// Shows the alert through the real prompter and looks at the box while it is up.
Fit shown(const std::function<void()> &show, const QString &screenshot = {})
{
    Fit fit;
    whenModal("QMessageBox", [&](QWidget *box) {
        QApplication::processEvents();
        const QRect available = box->screen()->availableGeometry();
        // The height includes the window frame, because a title bar also takes room from the
        // screen.
        fit.onScreen = box->frameGeometry().height() <= available.height() && box->width() <= available.width();
        auto *view = box->findChild<QScrollArea *>(QStringLiteral("kolvane_msgbox_scroll"));
        fit.scrolls = view && view->isVisible();
        // Without a scroll area the pointer is null, and scrolls and lastLineReached both stay
        // false.
        if (view) {
            QScrollBar *bar = view->verticalScrollBar();
            bar->setValue(bar->maximum());
            QApplication::processEvents();
            QWidget *text = view->widget();
            // Nothing of the text cut off, and its foot at the bottom of the view.
            const int bottom = text->mapTo(view->viewport(), QPoint(0, text->height())).y();
            // At the end of the bar the text's foot must meet the view's foot: a 2400 px text in a
            // 400 px view scrolls by 2000, so its foot maps to 400. A maximum of 0 would mean that
            // nothing scrolled.
            fit.lastLineReached = text->height() >= text->heightForWidth(text->width()) &&
                                  bottom <= view->viewport()->height() && bar->maximum() > 0;
        }
        if (!screenshot.isEmpty())
            saveScreenshots(box, screenshot);
        // Ends the modal loop; without it the show() call below would not return.
        static_cast<QDialog *>(box)->done(0);
    });
    show();
    return fit;
}

TEST(HelpOnScreen, TheHelpStaysOnTheScreenAndScrollsToItsLastLine)
{
    const Fit fit = shown([] { AppDelegate::showHelp(); }, QStringLiteral("shortcuts-help"));
    EXPECT_TRUE(fit.onScreen);
    EXPECT_TRUE(fit.scrolls);
    EXPECT_TRUE(fit.lastLineReached);
}

TEST(HelpOnScreen, ShorterAlertsKeepTheirOwnLabel)
{
    for (const int lines : {1, 6}) {
        MessageBoxPrompter prompter;
        Alert alert;
        alert.message = QStringLiteral("A question");
        alert.informativeText = sample(lines);
        alert.buttons = {QStringLiteral("OK")};
        bool ownLabel = false;
        whenModal("QMessageBox", [&](QWidget *box) {
            QApplication::processEvents();
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
            // The scroll area must be absent as well, since a visible label alone would not rule
            // out the scrolling layout.
            ownLabel = label && label->isVisible() && !box->findChild<QScrollArea *>();
            static_cast<QDialog *>(box)->done(0);
        });
        prompter.run(alert);
        EXPECT_TRUE(ownLabel) << lines;
    }
}

TEST(HelpOnScreen, ALongAlertWithButtonsAndACheckBoxScrollsToo)
{
    MessageBoxPrompter prompter;
    Alert alert;
    alert.message = QStringLiteral("A long explanation");
    alert.informativeText = sample(120);
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    alert.checkBox = QStringLiteral("Don’t show this again");
    const Fit fit = shown([&] { prompter.run(alert); });
    EXPECT_TRUE(fit.onScreen);
    EXPECT_TRUE(fit.scrolls);
    EXPECT_TRUE(fit.lastLineReached);
}

// The About panel and the Credits window, light and dark.
TEST(HelpOnScreen, Screenshots)
{
    AppIcon::installIfNone();
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        AboutPanel::show();
        ASSERT_TRUE(AboutPanel::panel());
        // Pending layout and paint events have to run before the window is captured.
        QApplication::processEvents();
        saveScreenshots(AboutPanel::panel(), QStringLiteral("about") + look);
        AboutPanel::panel()->hide();
        Credits::show();
        QApplication::processEvents();
        saveScreenshots(Credits::window(), QStringLiteral("credits") + look);
        Credits::window()->hide();
        // The returned Fit is dropped, as only the screenshot matters here.
        shown([] { AppDelegate::showHelp(); }, QStringLiteral("shortcuts-help") + look);
    }
}

} // namespace
