// The uninstaller's two alerts as the real message box shows them: the confirmation with unsaved
// pictures, and a result with failures and other copies; light and dark.
#include "app/Uninstaller.h"
#include "documents/MessageBoxPrompter.h"
#include "documents/support/ModalDriver.h"
#include "support/TestPalettes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>

namespace {

// Builds the uninstaller's alerts from its own text functions, shows each in the real message box
// and checks that it fits the screen. shownOnScreen arms the modal callback before running the
// prompter; the callback measures, photographs and closes the box, and only then does run return.
// Its result starts false, so a box that never came up counts as not fitting.
bool shownOnScreen(const Alert &alert, const QString &screenshot)
{
    bool fits = false;
    whenModal("QMessageBox", [&](QWidget *box) {
        QApplication::processEvents();
        const QRect available = box->screen()->availableGeometry();
        fits = box->frameGeometry().height() <= available.height() && box->width() <= available.width();
        saveScreenshots(box, screenshot);
        static_cast<QDialog *>(box)->done(0);
    });
    MessageBoxPrompter prompter;
    (void)prompter.run(alert);
    return fits;
}

TEST(UninstallAlertsOnScreen, Screenshots)
{
    Uninstaller::Outcome outcome;
    outcome.removed = {QStringLiteral("/home/ana/.local/share/Kolvane"), QStringLiteral("/home/ana/.config/Kolvane")};
    outcome.failures = {{QStringLiteral("/home/ana/.cache/Kolvane"), QStringLiteral("Permission denied")}};
    outcome.permissionsReset = true;
    // The first entry is the program itself and the rest are its other copies, so this result text
    // lists one copy.
    outcome.unregistered = {QStringLiteral("/usr/bin/kolvane"), QStringLiteral("/opt/kolvane-beta/bin/kolvane")};
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        Alert confirmation;
        confirmation.message = QStringLiteral("Uninstall Kolvane?");
        // A count of 2 brings in the plural warning about unsaved pictures, which makes the text
        // longer.
        confirmation.informativeText = Uninstaller::confirmationText(2);
        confirmation.buttons = {QStringLiteral("Uninstall"), QStringLiteral("Cancel")};
        // An index into buttons: 0 marks Uninstall as the destructive choice.
        confirmation.destructive = 0;
        confirmation.icon = Alert::Icon::application;
        EXPECT_TRUE(shownOnScreen(confirmation, QStringLiteral("uninstall-confirmation") + look));
        Alert result;
        result.message = QStringLiteral("Most of Kolvane\u2019s data is removed.");
        result.informativeText = Uninstaller::resultText(outcome);
        result.buttons = {QStringLiteral("Show in File Manager and Quit")};
        result.icon = Alert::Icon::application;
        EXPECT_TRUE(shownOnScreen(result, QStringLiteral("uninstall-result") + look));
    }
}

} // namespace
