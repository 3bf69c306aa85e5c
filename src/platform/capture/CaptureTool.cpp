/*
 * Takes a screenshot through the desktop portal or by grabbing the screens, and reports it as one
 * Outcome. run() asks road() which way is open and moves the callback down to askPortal() or
 * grab(); the branch that ends the capture hands it to later(), which posts it to the event loop.
 * askPortal() can still turn to grab() when the portal lacks the screenshot interface. The running
 * request's closer and the test limit are shared without a lock, so calls belong on one thread.
 */
#include "platform/capture/CaptureTool.h"

#include "platform/capture/AreaOverlay.h"
#include "platform/capture/X11Windows.h"
#include "platform/portal/PortalRequest.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QUrl>

namespace CaptureTool {

namespace {

const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

bool platformReadsScreen()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && !QGuiApplication::screens().isEmpty();
}

Outcome failure(const QString &reason)
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::failed;
    outcome.reason = reason;
    return outcome;
}

// Every answer leaves run() first, as a tool's end would.
void later(std::function<void(Outcome)> done, Outcome outcome)
{
    // The queued call waits for the event loop even when posted from the same thread, so a failure
    // found at once still arrives after run() has returned. `mutable` lets the stored outcome be
    // moved out, not copied.
    QMetaObject::invokeMethod(
        qApp, [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); },
        Qt::QueuedConnection);
}

const QString unreadable = QStringLiteral("The screen could not be read.");

int &testTimeLimit()
{
    static int limit = 0;
    return limit;
}

// The closer of the portal request under way.
PortalRequest::Closer &pendingRequest()
{
    static PortalRequest::Closer closer;
    return closer;
}

void grabWholeScreen(QScreen *screen, std::function<void(Outcome)> done)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Window 0 means the whole screen. With no primary screen either, the null image ends in the
    // same failure as an unreadable grab.
    const QImage pixels = screen ? screen->grabWindow(0).toImage() : QImage();
    if (pixels.isNull()) {
        later(std::move(done), failure(unreadable));
        return;
    }
    Outcome outcome;
    outcome.kind = Outcome::Kind::picture;
    outcome.picture = pixels;
    later(std::move(done), std::move(outcome));
}

void chooseArea(std::function<void(Outcome)> done, QList<QRect> windows = {})
{
    // The grabs come first, so the overlay is not in them.
    QList<AreaOverlay::Grab> grabs;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QImage pixels = screen->grabWindow(0).toImage();
        if (pixels.isNull()) {
            later(std::move(done), failure(unreadable));
            return;
        }
        grabs.append({screen->geometry(), pixels});
    }
    auto *overlay = new AreaOverlay(std::move(grabs), [done = std::move(done)](std::optional<QImage> picture) mutable {
        // An Outcome starts as cancelled, so an overlay that ends without a picture needs no
        // branch of its own.
        Outcome outcome;
        if (picture) {
            outcome.kind = Outcome::Kind::picture;
            outcome.picture = std::move(*picture);
        }
        later(std::move(done), std::move(outcome));
    });
    // Set before show(), so the overlay is in window mode from its first paint; an empty list
    // leaves it in drag mode.
    if (!windows.isEmpty())
        overlay->chooseAmong(std::move(windows));
    overlay->show();
    overlay->raise();
    overlay->activateWindow();
}

void grab(CaptureMode mode, QScreen *mainScreen, std::function<void(Outcome)> done)
{
    if (mode == CaptureMode::wholeScreen)
        grabWholeScreen(mainScreen, std::move(done));
    else if (mode == CaptureMode::window)
        // The other programs' windows; without any to choose, an area.
        chooseArea(std::move(done), X11Windows::frames());
    else
        chooseArea(std::move(done));
}

bool noScreenshotInterface(const QString &errorName)
{
    // These names say that the method, interface or object isn't there. Any other error is
    // reported by askPortal() instead of leading to a grab.
    return errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject");
}

void askPortal(CaptureMode mode, QScreen *mainScreen, std::function<void(Outcome)> done)
{
    QVariantMap options;
    options.insert(QStringLiteral("interactive"), mode != CaptureMode::wholeScreen);
    // The screen may be unplugged while the request waits; the guarded pointer then turns null,
    // and grabWholeScreen() falls back to the primary screen.
    QPointer<QScreen> screen = mainScreen;
    // A positive test limit wins for every mode: 500 gives 500 ms. With 0, a whole screen gets
    // 10000 ms, an area or a window 30000 ms.
    const int limit = testTimeLimit() > 0 ? testTimeLimit()
                      : mode == CaptureMode::wholeScreen ? wholeScreenTimeLimitMs
                                                         : interactiveTimeLimitMs;
    pendingRequest() = PortalRequest::start(screenshotInterface, QStringLiteral("Screenshot"), options,
                         [mode, screen, limit, done = std::move(done)](PortalRequest::Outcome answer) mutable {
        using Kind = PortalRequest::Outcome::Kind;
        // Cleared ahead of every branch, so cancel() no longer finds this request, even while a
        // fallback overlay is open.
        pendingRequest() = nullptr;
        if (answer.kind == Kind::timedOut) {
            // Dividing by 1000.0 keeps fractions: 30000 reads as 30 seconds, 500 as 0.5.
            later(std::move(done),
                  failure(QStringLiteral("The desktop\u2019s screenshot service did not answer within %1 seconds, so the "
                                         "request was closed.")
                              .arg(limit / 1000.0)));
            return;
        }
        if (answer.kind == Kind::closed) {
            later(std::move(done), Outcome{});
            return;
        }
        if (answer.kind == Kind::error) {
            // A portal without a screenshot service: the screens themselves, where they can be read.
            if (noScreenshotInterface(answer.errorName) && platformReadsScreen()) {
                grab(mode, screen, std::move(done));
                return;
            }
            later(std::move(done), failure(answer.errorMessage.isEmpty()
                                               ? QStringLiteral("The desktop's screenshot service did not answer.")
                                               : answer.errorMessage));
            return;
        }
        // Code 1 is the portal's answer when the user cancelled, so it must not reach the failure
        // below.
        if (answer.kind == Kind::gone || answer.code == 1) {
            later(std::move(done), Outcome{});
            return;
        }
        if (answer.code != 0) {
            later(std::move(done), failure(QStringLiteral("The desktop's screenshot service refused or failed.")));
            return;
        }
        // A missing uri or one that is not a local file ends as a failure. toLocalFile() also
        // undoes percent-encoding, turning %20 back into a space.
        const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
        if (!uri.isLocalFile() || uri.toLocalFile().isEmpty()) {
            later(std::move(done), failure(QStringLiteral("The desktop's screenshot service gave no file.")));
            return;
        }
        Outcome outcome;
        outcome.kind = Outcome::Kind::file;
        outcome.file = uri.toLocalFile();
        later(std::move(done), std::move(outcome));
    }, limit);
}

} // namespace

void setTimeLimitForTesting(int milliseconds)
{
    testTimeLimit() = milliseconds;
}

bool cancel()
{
    // The closer ends the request, whose answer clears it.
    PortalRequest::Closer closer = pendingRequest();
    if (!closer)
        return false;
    // Called through the local copy: the answer sets the shared closer to null, which could
    // otherwise destroy the callable while it runs.
    closer();
    return true;
}

Road road()
{
    // The portal goes first even on X11, where grabbing would work too.
    if (PortalRequest::isRunning())
        return Road::portal;
    return platformReadsScreen() ? Road::grab : Road::none;
}

void run(CaptureMode mode, QScreen *mainScreen, std::function<void(Outcome)> done)
{
    switch (road()) {
    case Road::portal:
        askPortal(mode, mainScreen, std::move(done));
        return;
    case Road::grab:
        grab(mode, mainScreen, std::move(done));
        return;
    case Road::none:
        break;
    }
    later(std::move(done), failure(QStringLiteral("This desktop offers no screenshot service, and its screen cannot be read.")));
}

} // namespace CaptureTool
