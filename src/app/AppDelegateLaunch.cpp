#include "app/AppDelegate.h"

#include "app/FinderMenu.h"
#include "app/PictureController.h"
#include "app/ServiceProvider.h"
#include "documents/Alert.h"
#include "documents/ImageDocument.h"
#include "documents/Prompter.h"
#include "documents/Recovery.h"
#include "editor/EditorWindowController.h"
#include "export/ExportSheet.h"
#include "export/ExportState.h"
#include "export/SavePanelOptions.h"
#include "files/PicturePrefetch.h"
#include "files/QuickCopy.h"
#include "files/VideoPrefetch.h"
#include "platform/Dispatch.h"
#include "platform/StartupMarks.h"
#include "platform/commands/CommandRouter.h"
#include "platform/windows/ScreenFit.h"
#include "platform/windows/WindowTabs.h"
#include "viewer/VideoModule.h"
#include "viewer/preview/PreviewPanel.h"
#include "viewer/preview/PreviewPrefetch.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>

namespace {

AppDelegate::Scheduler &scheduler()
{
    static AppDelegate::Scheduler current;
    return current;
}

QPointer<AppDelegate> &sharedDelegate()
{
    static QPointer<AppDelegate> delegate;
    return delegate;
}

} // namespace

AppDelegate *AppDelegate::shared()
{
    return sharedDelegate();
}

void AppDelegate::registerShared(AppDelegate *delegate)
{
    sharedDelegate() = delegate;
}

AppDelegate::Scheduler AppDelegate::setScheduler(Scheduler next)
{
    return std::exchange(scheduler(), std::move(next));
}

void AppDelegate::schedule(int milliseconds, std::function<void()> block)
{
    if (scheduler()) {
        scheduler()(milliseconds, std::move(block));
        return;
    }
    QTimer::singleShot(milliseconds, qApp, std::move(block));
}

void AppDelegate::launch(const QList<QUrl> &files, std::optional<InstanceMessage> service)
{
    installMakers();
    // A preview shows its picture through its own prefetch: no full decode ahead for it.
    if (!service || service->verb != QLatin1String("preview"))
        m_launchFiles = files;
    applicationWillFinishLaunching();

    if (service) {
        m_service = std::move(service);
        m_hadFiles = true;
        QPointer<AppDelegate> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->applicationDidFinishLaunching();
            if (self->m_handedOver)
                return;
            self->runService();
            if (PictureController *controller = PictureController::shared())
                controller->deliverMessages();
            self->quitIfWithoutWindows();
        });
        return;
    }

    // The files and folders the program was started with, as the desktop's open request would
    // bring them.
    m_hadFiles = !files.isEmpty();
    if (PictureController *controller = PictureController::shared(); controller && m_hadFiles) {
        m_filesOpening = true;
        QPointer<AppDelegate> self(this);
        const PictureController::OriginScope outside(*controller, PictureController::RequestOrigin::outside);
        openURLs(files, {.window = {}, .finished = [self] {
                             if (self)
                                 self->filesOpenCompleted();
                         }});
    }

    // Did-finish on the event loop's first turn, as the platform sends it.
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->applicationDidFinishLaunching();
        if (self->m_handedOver)
            return;
        if (!self->m_hadFiles)
            self->applicationOpenUntitledFile();
        // What other copies sent meanwhile is routed now that the launch is over.
        if (PictureController *controller = PictureController::shared())
            controller->deliverMessages();
        self->quitIfWithoutWindows();
    });
}

void AppDelegate::installMakers()
{
    if (DocumentController *controller = DocumentController::shared())
        controller->setDocumentMaker(
            &ImageDocument::makeDocument,
            QStringLiteral("public.png"));
    EditorWindowController::install();
    // Videos play in the video module's player; tests that make a delegate may put a scripted
    // one back.
    VideoModule::install();
    SavePanelOptions::install();
    ExportSheet::install();
    installShellOperations();
    // No launch plan while a preview shows; a process that showed nothing but the preview
    // ends when it closes without opening its file.
    previewPanelIsOpen = [] { return PreviewPanel::current() != nullptr; };
    PreviewPanel::closedWithoutOpening = [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->quitIfOnlyPreviewShowed();
    };

    CommandRouter &router = CommandRouter::shared();
    router.addApplicationResponder(this, m_commands.get());
    if (PictureController *controller = PictureController::shared())
        router.addApplicationResponder(controller, &controller->responder());
    router.addApplicationResponder(this, m_applicationCommands.get());
}

void AppDelegate::applicationWillFinishLaunching()
{
    launchDate = QDateTime::currentDateTime();
    QuickCopy::measureScreens();
    if (PictureController *controller = PictureController::shared()) {
        controller->setUpSingleInstance();
        // The first picture the program was started with is decoded while the menus and the
        // rest of the launch are made, unless this copy hands its files to another.
        if (!controller->other())
            for (const QUrl &url : std::as_const(m_launchFiles))
                if (url.isLocalFile()) {
                    PicturePrefetch::start(url.toLocalFile());
                    break;
                }
        // A video read since main for this copy is of no use when another copy opens it.
        if (controller->other())
            VideoPrefetch::drop();
    }
    m_launchFiles.clear();
    ScreenFit::install();
    installMainMenu();
    StartupMarks::mark("main menu made");
    WindowTabs::shared().setAllowsTabbing(true);

    Q_EMIT launchWillFinish();
}

void AppDelegate::connectQuitting()
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    // A logout is a quit too: the same review, while the session manager lets us ask.
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [](QSessionManager &manager) {
            if (!manager.allowsInteraction())
                return;
            DocumentController *controller = DocumentController::shared();
            if (!controller)
                return;
            std::optional<bool> answer;
            QEventLoop wait;
            controller->reviewUnsavedDocuments([&answer, &wait](bool mayQuit) {
                answer = mayQuit;
                wait.quit();
            });
            if (!answer)
                wait.exec();
            manager.release();
            if (!answer.value_or(false))
                manager.cancel();
        });
}

void AppDelegate::applicationDidFinishLaunching()
{
    PictureController *controller = PictureController::shared();
    if (controller && controller->other()) {
        // This copy has handed its files (or its service) to the primary copy: it brings that
        // one forward and leaves (it never showed a window, so nothing else would end it).
        // When the primary does not answer, this copy goes on as the primary itself.
        if (m_service ? controller->sendService(*m_service) : controller->sendActivate()) {
            m_didFinish = true;
            m_handedOver = true;
            exitWithSuccess();
            return;
        }
        controller->takeOver();
    }
    schedule(launchFinishedDelayMs, [] { launchFinished = true; });
    // The services answer from here on: what other copies ask for is delivered once the launch
    // is over (PictureController::receive), a service of this start right after did-finish.
    // A service added since the user switched the file-manager menu off stays off, and the
    // desktop's files follow the services on the registration's own queue.
    FinderMenu::installDefaults();
    if (registerServices)
        registerServices();
    if (Recovery *recovery = Recovery::shared())
        recovery->start();
    Dispatch::toMain([] {
        if (Recovery *recovery = Recovery::shared())
            recovery->offerRecovery();
    });
    m_didFinish = true;
    Q_EMIT launchDidFinish();
}

bool AppDelegate::applicationOpenUntitledFile()
{
    runLaunchGate();
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    if (Recovery *recovery = Recovery::shared())
        recovery->stop();
    if (PictureController *controller = PictureController::shared())
        controller->stopSingleInstance();
    // A size estimate still encoding reads tables that end with the process: let it finish,
    // but never hold the quit up for long.
    ExportState::waitForRunningEstimates(quitWaitForEstimatesMs);
}

void AppDelegate::runService()
{
    m_filesOpening = true;
    QPointer<AppDelegate> self(this);
    const bool wentAhead = ServiceProvider::perform(*m_service, [self] {
        if (self)
            self->filesOpenCompleted();
    });
    // The gate, which the preview's suppression keeps from running the plan.
    if (wentAhead && m_service->verb == QLatin1String("preview"))
        applicationOpenUntitledFile();
}

void AppDelegate::filesOpenCompleted()
{
    // Every open of the launch has taken its road: a decode made while the program started for
    // one that took another is let go. (Not at the launch's first turn: an open read on a worker
    // may not have come to take it by then, and would decode its picture a second time.)
    PicturePrefetch::drop();
    PreviewPrefetch::drop();
    m_filesOpening = false;
    quitIfWithoutWindows();
}

// Nothing shows on Linux for a process without windows, and Qt's quit on the last window
// closed never comes when no window was ever shown.
void AppDelegate::quitIfWithoutWindows()
{
    if (!m_didFinish || !m_hadFiles || m_filesOpening)
        return;
    m_hadFiles = false;  // once
    PictureController *controller = PictureController::shared();
    if (controller && controller->hasDocumentWindow())
        return;
    // A service may have shown a window of another kind (a preview).
    if (m_service) {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        if (std::any_of(windows.begin(), windows.end(), [](const QWidget *window) { return window->isVisible(); }))
            return;
    }
    exitWithSuccess();
}

void AppDelegate::exitWithSuccess()
{
    if (m_quitter)
        m_quitter(0);
    else
        QCoreApplication::exit(0);
}

void AppDelegate::quitIfOnlyPreviewShowed()
{
    PictureController *controller = PictureController::shared();
    if (controller && controller->hasDocumentWindow())
        return;
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && !qobject_cast<const PreviewPanel *>(window)
            && !(window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip))
            return;
    exitWithSuccess();
}

void AppDelegate::terminate()
{
    DocumentController *controller = DocumentController::shared();
    if (!controller) {
        QCoreApplication::quit();
        return;
    }
    QPointer<DocumentController> guarded(controller);
    controller->reviewUnsavedDocuments([guarded, this](bool mayQuit) {
        if (!mayQuit)
            return;
        if (guarded)
            for (Document *document : QList(guarded->documents()))
                document->close();
        if (m_quitter)
            m_quitter(0);
        else
            QCoreApplication::quit();
    });
}
