/*
 * Turns menu selectors into actions through two responders that the delegate creates and owns. In
 * both, implements names the selectors the responder takes, validate reports an item's state, and
 * perform does the work by comparing the same strings, so the three must agree. DelegateCommands
 * keeps no state: it reads the shared settings afresh on each validation and passes the work to
 * the delegate's static operations or to other windows and services. ApplicationCommands holds a
 * reference to the delegate for quitting and otherwise acts on the window frames. The delegate's
 * construction and destruction are here too, since they tie these responders and the menus to its
 * lifetime.
 */
#include "app/AppDelegate.h"

#include "app/Credits.h"
#include "app/FileTypesView.h"
#include "app/LinkOpener.h"
#include "app/PictureController.h"
#include "app/ScreenCapture.h"
#include "app/SettingsView.h"
#include "app/Uninstaller.h"
#include "app/UpdateCheck.h"
#include "export/BatchWindow.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/commands/CommandAction.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "viewer/photos/PhotosImporter.h"
#include "viewer/photos/PhotosLibraryWindow.h"

#include <QAction>
#include <QMenu>

namespace {

// Stored in the negative: true means that no question is asked, while the menu item shows the
// positive, "ask". Both validate and perform therefore negate the value.
const QString neverAskOverwriteKey = QStringLiteral("LMNeverAskOverwrite");

// New…, New from Clipboard, Browse Folder…, Import from Photos…, Open Photos Library…, Batch Convert…, Open Another Kolvane,
// Check for Updates…, Capture Screen, About, the shortcuts help, Credits, the website, Settings,
// Uninstall, File Types… and the application's three setting toggles.
class DelegateCommands : public Responder {
public:
    // A selector needs an entry here as well as a branch in perform; with only the branch, this
    // responder would not claim the command.
    bool implements(const QString &selector) const override
    {
        // Static, so the list is built on the first call and reused by later ones.
        static const QStringList answered{QStringLiteral("newImage"),
                                          QStringLiteral("newFromClipboard"),
                                          QStringLiteral("browseFolder"),
                                          QStringLiteral("importFromPhotos"),
                                          QStringLiteral("browsePhotos"),
                                          QStringLiteral("batchConvert"),
                                          QStringLiteral("openAnother"),
                                          QStringLiteral("toggleMultipleInstances"),
                                          QStringLiteral("toggleAddsOnNewLayer"),
                                          QStringLiteral("toggleAskOverwrite"),
                                          QStringLiteral("checkForUpdates"),
                                          QStringLiteral("captureScreen"),
                                          QStringLiteral("showAbout"),
                                          QStringLiteral("showHelp"),
                                          QStringLiteral("showCredits"),
                                          QStringLiteral("openWebsite"),
                                          QStringLiteral("showSettings"),
                                          QStringLiteral("uninstall"),
                                          QStringLiteral("fileTypes")};
        return answered.contains(selector);
    }

    // The return value says whether the item is enabled; check mark and title go out through
    // update. Selectors without a branch leave update untouched and are enabled.
    bool validate(const QAction &item, bool, ItemUpdate &update) override
    {
        // The selector is derived from the action's object name, so validation depends on that
        // name and not on the visible title, which may change below.
        const QString selector = CommandAction::selector(item.objectName());
        ToolSettings *settings = ToolSettings::shared();
        // Another copy can be opened only while the multiple-instances setting is on, so the
        // toggle below also decides whether this item is enabled.
        if (selector == QLatin1String("openAnother"))
            return settings->multipleInstances();
        if (selector == QLatin1String("toggleMultipleInstances"))
            update.checked = settings->multipleInstances();
        else if (selector == QLatin1String("toggleAddsOnNewLayer"))
            update.checked = settings->addsOnNewLayer();
        else if (selector == QLatin1String("toggleAskOverwrite"))
            update.checked = !ToolSettings::sharedDefaults()->platformBool(neverAskOverwriteKey);
        else if (selector == QLatin1String("checkForUpdates")) {
            // Once at a time: while a check runs the item says so and waits.
            update.title = UpdateCheck::isChecking() ? UpdateCheck::checkingTitle : QStringLiteral("Check for Updates\u2026");
            // The title is set in both states, so the normal wording returns at the first
            // validation after the check ends.
            return !UpdateCheck::isChecking();
        }
        return true;
    }

    // Runs the one branch whose selector matches; an unknown selector falls through and does
    // nothing. The item matters only to captureScreen, which reads its tag.
    void perform(const QString &selector, QAction *item) override
    {
        if (selector == QLatin1String("newImage")) {
            AppDelegate::runNewImageDialog();
        } else if (selector == QLatin1String("newFromClipboard")) {
            AppDelegate::newFromClipboard();
        } else if (selector == QLatin1String("browseFolder")) {
            AppDelegate::chooseFolderToBrowse();
        } else if (selector == QLatin1String("importFromPhotos")) {
            PhotosImporter::shared().show();
        } else if (selector == QLatin1String("browsePhotos")) {
            showPhotosLibrary();
        } else if (selector == QLatin1String("batchConvert")) {
            openBatchWindow();
        } else if (selector == QLatin1String("openAnother")) {
            // Without a shared picture controller the command does nothing.
            if (PictureController *controller = PictureController::shared())
                controller->openAnotherInstance();
        } else if (selector == QLatin1String("toggleMultipleInstances")) {
            // The setting is passed as a getter and setter pair of member pointers, so one toggle
            // routine serves both settings.
            AppDelegate::toggleSetting({&ToolSettings::multipleInstances, &ToolSettings::setMultipleInstances});
        } else if (selector == QLatin1String("toggleAddsOnNewLayer")) {
            AppDelegate::toggleSetting({&ToolSettings::addsOnNewLayer, &ToolSettings::setAddsOnNewLayer});
        } else if (selector == QLatin1String("checkForUpdates")) {
            UpdateCheck::checkForUpdates();
        } else if (selector == QLatin1String("captureScreen")) {
            // One selector serves several capture modes, told apart by the item's tag; an item
            // without a tag counts as tag 0.
            ScreenCapture::captureScreen(captureModeForTag(CommandAction::tag(item).value_or(0)));
        } else if (selector == QLatin1String("showAbout")) {
            AppDelegate::showAbout();
        } else if (selector == QLatin1String("showHelp")) {
            AppDelegate::showHelp();
        } else if (selector == QLatin1String("showCredits")) {
            Credits::show();
        } else if (selector == QLatin1String("showSettings")) {
            SettingsView::show();
        } else if (selector == QLatin1String("uninstall")) {
            Uninstaller::uninstall();
        } else if (selector == QLatin1String("openWebsite")) {
            LinkOpener::open(Credits::website());
        } else if (selector == QLatin1String("fileTypes")) {
            FileTypesView::showWindow();
        } else if (selector == QLatin1String("toggleAskOverwrite")) {
            // Flips the stored negative directly in the defaults. With false stored the item is
            // checked; choosing it writes true, and the next validation shows it unchecked.
            DefaultsStore *defaults = ToolSettings::sharedDefaults();
            (void)defaults->setValue(neverAskOverwriteKey, PlistValue(!defaults->platformBool(neverAskOverwriteKey)));
        }
    }
};

// Quit, Hide (every frame minimised) and Bring All to Front (every frame raised).
class ApplicationCommands : public Responder {
public:
    // Only stores the reference, which matters because the delegate is still being constructed
    // when it passes itself in.
    explicit ApplicationCommands(AppDelegate &delegate) : m_delegate(delegate) {}

    bool implements(const QString &selector) const override
    {
        return selector == QLatin1String("terminate") || selector == QLatin1String("hide") ||
               selector == QLatin1String("arrangeInFront");
    }

    bool validate(const QAction &, bool, ItemUpdate &) override { return true; }

    void perform(const QString &selector, QAction *) override
    {
        if (selector == QLatin1String("terminate")) {
            // Returns at once, so the frame list below is built only for hide and arrangeInFront.
            m_delegate.terminate();
            return;
        }
        // Front-most first: the frames of the windows in activation order, then any others.
        QList<WindowFrame *> frames;
        // Several windows can share one frame as tabs, so each frame is taken once, at the place
        // of its first window; a window without a frame is skipped. Windows A and B in frame 1 and
        // C in frame 2 give 1, 2.
        for (QWidget *window : WindowTabs::shared().windows())
            if (WindowFrame *frame = WindowTabs::shared().frameOf(window); frame && !frames.contains(frame))
                frames << frame;
        // Adds the frames that the window list did not lead to. With a further frame 3, the list
        // above becomes 1, 2, 3.
        for (WindowFrame *frame : WindowTabs::shared().frames())
            if (!frames.contains(frame))
                frames << frame;
        if (selector == QLatin1String("hide")) {
            for (WindowFrame *frame : frames)
                frame->showMinimized();
            return;
        }
        // Back to front, so the front-most frame stays in front.
        for (auto it = frames.crbegin(); it != frames.crend(); ++it) {
            // Each raise puts its frame above the earlier ones, hence the reverse walk: 1, 2, 3 is
            // raised as 3, 2, 1 and ends with 1 on top.
            WindowFrame *frame = *it;
            // A minimised frame has to be restored first, as raising alone does not bring it back
            // on screen.
            if (frame->isMinimized())
                frame->showNormal();
            frame->raise();
        }
        // Raising changes the stacking but not the keyboard focus, so the front frame is activated
        // as well. The check is needed because first() must not be called on an empty list.
        if (!frames.isEmpty())
            frames.first()->activateWindow();
    }

private:
    // Stays valid because the delegate owns this responder and so outlives it.
    AppDelegate &m_delegate;
};

} // namespace

// Both responders exist before the body runs, so responder() and applicationResponder() can be
// dereferenced as soon as the delegate is registered.
AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent), m_commands(std::make_unique<DelegateCommands>()),
      m_applicationCommands(std::make_unique<ApplicationCommands>(*this))
{
    registerShared(this);
    connectQuitting();
}

// The responders are released after this body by their unique pointers; only the hook and the
// menus need explicit work.
AppDelegate::~AppDelegate()
{
    // The hook is cleared first, so a frame created from here on no longer calls into a delegate
    // that is going away.
    WindowTabs::shared().setNewFrameHook({});
    for (QMenu *menu : std::as_const(m_menus))
        menu->deleteLater();
}
