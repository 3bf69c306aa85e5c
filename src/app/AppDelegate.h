#pragma once

#include "editor/SettingToggles.h"
#include "objects/PhotoRef.h"
#include "objects/StartWith.h"
#include "platform/Result.h"
#include "platform/commands/Responder.h"
#include "platform/instance/InstanceMessage.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QMenu;
class WindowMenus;

#include <functional>
#include <memory>
#include <optional>
#include <variant>

// The application delegate. Its open operations are static: the launch plan, the services, the
// menus and the editor window (through EditorShell) share them. Folder listings and video reads
// run on user-initiated workers with copies of what they need; documents, windows and alerts
// are made on the main thread. A fallback, where one is given, is called instead of the alert
// or error the user would otherwise see. Main thread.
//
// The one instance the entry makes runs the start-up (AppDelegateLaunch.cpp), the launch gate
// and plan (AppDelegateLaunchPlan.cpp), the menu bar (AppDelegateMenus.cpp) and answers the
// application's commands (AppDelegateCommands.cpp).
class AppDelegate : public QObject {
    Q_OBJECT

public:
    using Fallback = std::function<void()>;

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // ---- Start-up and quitting (AppDelegateLaunch.cpp) ---------------------------------
    // The whole launch: the makers, will-finish, the files (opened with display, from
    // outside, errors presented), then on the event loop's first turn did-finish and, when no
    // file was given, the untitled-file request. Once did-finish ran and every file's open
    // completed, a process left without a document window quits with status 0.
    //
    // With a service (`kolvane --service`) the service runs in place of the files: a copy that
    // finds a primary hands it over and leaves once it was taken; else it runs here after
    // did-finish, with no launch gate but for a preview that went ahead (whose suppression
    // stops the plan). A process the service left without a window then quits with status 0.
    void launch(const QList<QUrl> &files, std::optional<InstanceMessage> service = std::nullopt);
    // The makers of documents, windows and save-panel options, the shell's open operations
    // and the application's responders.
    void installMakers();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // Runs the launch gate; answers true whether or not anything opened.
    bool applicationOpenUntitledFile();
    // At quit: the recovery store stops (returns once its deletions are done).
    void applicationWillTerminate();
    // Quit: reviews the edited documents; unless one says "Cancel", closes them and ends the
    // event loop.
    void terminate();

    // What did-finish queues to bring the desktop's files up to date with the services
    // (the entry installs the registration; none, as in tests, skips it).
    static inline std::function<void()> registerServices;

    static inline QDateTime launchDate = QDateTime::currentDateTime();
    static inline bool launchFinished = false;
    static constexpr int launchFinishedDelayMs = 1000;
    // How long the quit waits for a size estimate still encoding.
    static constexpr int quitWaitForEstimatesMs = 3000;

    // How the delayed steps are scheduled (QTimer single shots on the main thread unless
    // replaced; tests run them when they choose). Returns the previous scheduler.
    using Scheduler = std::function<void(int milliseconds, std::function<void()> block)>;
    static Scheduler setScheduler(Scheduler scheduler);
    static void schedule(int milliseconds, std::function<void()> block);
    // How the process ends when a launch leaves no window or Quit goes ahead
    // (QCoreApplication::exit unless replaced).
    void setQuitter(std::function<void(int status)> quitter) { m_quitter = std::move(quitter); }
    bool hasFinishedLaunching() const { return m_didFinish; }

    // The delegate, once made (the entry's); none before.
    static AppDelegate *shared();

    // ---- The menu bar (AppDelegateMenus.cpp) -------------------------------------------
    // Builds the bar once, routes it, and gives it to every frame (the new-frame hook); the
    // Window menu lists the editor windows and Open Recent the recent documents.
    void installMainMenu();
    const QList<QMenu *> &menus() const { return m_menus; }

    // ---- The launch gate and plan (AppDelegateLaunchPlan.cpp) ---------------------------
    struct FilePlan { QUrl url; };
    struct PhotoPlan { PhotoRef photo; };
    struct FolderPlan { QUrl folder; };
    struct PhotosPlan {};
    struct BlankPlan {};
    struct AskPlan {};
    using Plan = std::variant<FilePlan, PhotoPlan, FolderPlan, PhotosPlan, BlankPlan, AskPlan>;

    static void runLaunchGate();
    // What the preview service calls before it shows its panel.
    static void suppressStartPlan(const QDateTime &now);
    static Plan decideStartPlan(StartWith start);
    static void startPlan(StartWith start);
    static void runStartPlan(const Plan &plan);
    static void openUntitledFirstBlank();
    static inline std::optional<std::pair<QDateTime, StartWith>> lastPlanRun;
    static inline bool planSuppressed = false;
    static constexpr int suppressionMs = 6000;
    // Whether a quick preview panel is open (installMakers asks the panel).
    static inline std::function<bool()> previewPanelIsOpen;

    // ---- Commands (AppDelegateCommands.cpp) --------------------------------------------
    // newImage, newFromClipboard, browseFolder and the three setting toggles.
    Responder &responder() { return *m_commands; }
    // terminate, hide and arrangeInFront.
    Responder &applicationResponder() { return *m_applicationCommands; }

    // ---- Open operations (AppDelegate.cpp) ----------------------------------------------

    // Fills the shell table's open entries (chooseFolderToBrowse, openURLs, openFolder,
    // openVideo, openUntitledDocument, openImageAsNewPicture) with these operations, keeping
    // its other entries.
    static void installShellOperations();

    // Where the alerts of the opens that openURLs starts show, and who hears when they end.
    struct OpenContext {
        // The window the alerts belong to; none for application-modal ones.
        QPointer<QWidget> window;
        // Runs once every URL's open has ended, after any alert it showed.
        std::function<void()> finished;
    };

    // The one entry for paths from outside (the command line, other copies) as well as the
    // program's own lists of URLs. The first 50, each started in order without waiting for the
    // others: a folder is browsed from its first picture, a video opens as a video, anything
    // else (photo URLs included) through the document controller, whose errors are presented.
    // A copy that hands its files to the primary copy hands each URL over as it is, folders
    // included, and opens here only what the primary did not take.
    static void openURLs(const QList<QUrl> &urls, OpenContext context = {});
    static constexpr int maximumURLs = 50;

    // Lists the folder (videos too when the setting says so) and opens its first file; a
    // picture's windows then enter viewer mode. A folder without pictures shows an alert, one
    // that cannot be listed its error (or the fallback instead of either).
    static void openFolder(const QUrl &folder, Fallback fallback = {});

    // The open panel for a folder to browse (or the fallback chooser without a panel).
    static void chooseFolderToBrowse();

    // A new untitled document in its window; a failure is presented.
    static void openUntitledDocument();

    // Brings forward the document showing the video (by its source URL), or reads it and shows
    // it in a new untitled document; a failure is presented (or the fallback called).
    static void openVideo(const QUrl &url, Fallback fallback = {});

    // The image as a new untitled picture named `name`, edited at once (closing it asks to
    // save), first saved into `folder`; the hand or a selection tool becomes the brush.
    static void openImageAsNewPicture(const QImage &image, const QString &name, const std::optional<QUrl> &folder);

    // The New Image dialog (application-modal), proposing the size of the clipboard's picture,
    // else 800 × 600; "OK" opens a blank picture of the chosen size and background whose first
    // save proposes `folder`, and the hand becomes the brush. Cancel changes nothing.
    // (AppDelegateNewImage.cpp)
    static void runNewImageDialog(const std::optional<QUrl> &folder = std::nullopt);
    // A new picture that is the clipboard's; a beep without one.
    static void newFromClipboard();

    // Flips a Boolean setting of the shared settings through its setter, which stores it.
    static void toggleSetting(BoolSetting setting);

    // ---- About and the shortcuts help (AppDelegateHelp.cpp) -----------------------------
    // The About panel, made once and brought forward again.
    static void showAbout();
    // The application-modal shortcuts help: every tool's key, the usage page and the notice;
    // its second button opens the Credits window, its third the website.
    static void showHelp();

Q_SIGNALS:
    // Emitted at the end of each launch step.
    void launchWillFinish();
    void launchDidFinish();

private:
    // The New Image dialog proposing that size.
    static void runNewImageDialogFor(QSize proposed, const std::optional<QUrl> &folder);
    static void registerShared(AppDelegate *delegate);
    // Recovery stops at quit; a logout reviews the documents as Quit does.
    void connectQuitting();
    void filesOpenCompleted();
    void quitIfWithoutWindows();
    // After a preview closed without opening anything: ends a process left with no window.
    void quitIfOnlyPreviewShowed();
    void runService();

    void refreshWindowList(QMenu *menu);
    void refreshRecentDocuments();

    QList<QMenu *> m_menus;
    QMenu *m_recentMenu = nullptr;
    WindowMenus *m_windowMenus = nullptr;
    std::unique_ptr<Responder> m_commands;
    std::unique_ptr<Responder> m_applicationCommands;
    // Ends the process with status 0 through the quitter, or the event loop when none is set.
    void exitWithSuccess();
    std::function<void(int)> m_quitter;
    bool m_didFinish = false;
    bool m_filesOpening = false;
    bool m_hadFiles = false;
    // The files of the launch under way, until its first picture's prefetch has started.
    QList<QUrl> m_launchFiles;
    bool m_handedOver = false;
    std::optional<InstanceMessage> m_service;

    // How one open ends: the window its alerts show on, then what runs once it has ended.
    struct OpenEnd {
        QPointer<QWidget> window;
        std::function<void()> done;
        void operator()() const
        {
            if (done)
                done();
        }
    };
    // Lists the folder on a worker, then opens what it holds on the main thread.
    static void browseFolder(const QUrl &folder, Fallback fallback, OpenEnd end);
    static void openListed(const QUrl &folder, const Result<QList<QUrl>> &listed, const Fallback &fallback, const OpenEnd &end);
    static void openFirstFile(const QUrl &file, const OpenEnd &end);
    static void openVideoAndEnd(const QUrl &url, Fallback fallback, OpenEnd end);
};
