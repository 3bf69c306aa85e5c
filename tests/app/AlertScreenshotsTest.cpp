// The update check's alerts and the screen capture's error alert as the real message boxes show
// them, light and dark, at the device pixel ratio the run has (tools/screenshots.sh runs it at 1x
// and 2x).
#include "app/AppIcon.h"
#include "app/ScreenCapture.h"
#include "app/UpdateCheck.h"
#include "documents/support/ModalDriver.h"
#include "platform/portal/PortalRequest.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

int grabbed = 0;

// Saves the next message box as NAME-<appearance>@<ratio>x.png, then closes it with its first
// button (the default).
void grabNextAlert(const QString &name)
{
    whenModal("QMessageBox", [name](QWidget *box) {
        waitFor(100);
        const double ratio = box->devicePixelRatioF();
        const QString appearance = QApplication::palette().window().color().lightness() < 128 ? QStringLiteral("dark")
                                                                                                : QStringLiteral("light");
        WidgetGrab::renderOnWindow(*box, ratio).save(QDir(qEnvironmentVariable("KOLVANE_SCREENSHOTS"))
                                                         .filePath(QStringLiteral("%1-%2@%3x.png").arg(name, appearance).arg(ratio)));
        ++grabbed;
        auto *messageBox = qobject_cast<QMessageBox *>(box);
        if (messageBox && messageBox->defaultButton())
            messageBox->defaultButton()->click();
        else
            box->close();
    });
}

TEST(AlertScreenshots, UpdateResultsTheFailedCheckAndTheCaptureError)
{
    if (qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
        GTEST_SKIP() << "KOLVANE_SCREENSHOTS is not set";
    QDir().mkpath(qEnvironmentVariable("KOLVANE_SCREENSHOTS"));
    // The icon the program sets at start.
    AppIcon::installIfNone();
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        const TestPalettes::ScopedAppPalette appearance(palette);
        grabNextAlert(QStringLiteral("update-newer"));
        UpdateCheck::showUpdateResult(1234);
        grabNextAlert(QStringLiteral("update-none"));
        UpdateCheck::showUpdateResult(*UpdateCheck::currentBuild());
        grabNextAlert(QStringLiteral("update-failed"));
        UpdateCheck::showUpdateCheckFailed();
        // Neither a portal nor a screen to read (offscreen): the capture cannot start.
        PortalRequest::useBus(QDBusConnection(QStringLiteral("no bus")));
        grabNextAlert(QStringLiteral("capture-failed"));
        const int before = grabbed;
        ScreenCapture::runScreencapture(CaptureMode::wholeScreen);
        ASSERT_TRUE(waitUntil([before] { return grabbed > before && !QApplication::activeModalWidget(); }, 5000));
        PortalRequest::useBus(std::nullopt);
    }
}

} // namespace
