// The application's own commands through the router: the setting toggles, New…, and Quit.
#include "AppFixture.h"

#include "documents/support/ModalDriver.h"
#include "documents/support/ScriptedPrompter.h"
#include "editor/SizeDialog.h"
#include "editor/shell/EditorShell.h"
#include "export/BatchWindow.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "viewer/photos/PhotosBrowserModel.h"
#include "viewer/photos/PhotosLibraryWindow.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Tests build a command from its selector and drive it through the shared CommandRouter, as a menu
// item would, then look at the settings, documents or windows it changed. The shared defaults
// outlive a single test, so the overwrite key is saved, cleared and put back around each one.
class AppCommands : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        delegate().installMakers();
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        // Read before the removal below, which makes each test start with the key absent rather
        // than with whatever was stored.
        m_neverAsk = defaults->value(QStringLiteral("LMNeverAskOverwrite"));
        (void)defaults->remove(QStringLiteral("LMNeverAskOverwrite"));
    }
    void TearDown() override
    {
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        // An absent key and a stored false are different states, so an empty m_neverAsk leads to a
        // removal, not to writing false.
        if (m_neverAsk)
            (void)defaults->setValue(QStringLiteral("LMNeverAskOverwrite"), *m_neverAsk);
        else
            (void)defaults->remove(QStringLiteral("LMNeverAskOverwrite"));
        AppFixture::TearDown();
    }
    // The action has no parent, so the returned pointer is its sole owner and must outlive the
    // validate or perform that uses it.
    std::unique_ptr<QAction> item(const char *selector)
    {
        return std::unique_ptr<QAction>(CommandAction::make(QString::fromLatin1(selector), nullptr));
    }
    // Validated as a menu would before it shows: enabled, and the tick (none when unticked).
    std::pair<bool, std::optional<bool>> shown(QAction *action)
    {
        // Validation sets the tick as well as answering whether the item is enabled, so it has to
        // run before isChecked is read.
        const bool enabled = CommandRouter::shared().validate(action);
        return {enabled, action->isCheckable() ? std::optional(action->isChecked()) : std::nullopt};
    }

private:
    std::optional<PlistValue> m_neverAsk;
};

// The setting is stored negated: the item asks, the key says never ask. An absent key gives a
// tick, the first perform stores true and clears the tick, and the second stores false and ticks
// the item again.
TEST_F(AppCommands, AskBeforeOverwritingIsTickedWhileTheKeyIsFalseOrAbsentAndTwiceChangesNothing)
{
    DefaultsStore *defaults = ToolSettings::sharedDefaults();
    const auto ask = item("toggleAskOverwrite");
    EXPECT_EQ(shown(ask.get()), std::pair(true, std::optional(true))) << "absent reads as false";
    CommandRouter::shared().perform(ask.get());
    EXPECT_EQ(defaults->value(QStringLiteral("LMNeverAskOverwrite")), PlistValue(true));
    EXPECT_EQ(shown(ask.get()), std::pair(true, std::optional(false)));
    CommandRouter::shared().perform(ask.get());
    EXPECT_EQ(defaults->value(QStringLiteral("LMNeverAskOverwrite")), PlistValue(false));
    EXPECT_EQ(shown(ask.get()), std::pair(true, std::optional(true)));
    EXPECT_FALSE(defaults->platformBool(QStringLiteral("LMNeverAskOverwrite"))) << "as before the first choice";
}

TEST_F(AppCommands, TheOtherTogglesFollowTheirSettings)
{
    ToolSettings &settings = *ToolSettings::shared();
    // The starting values are read, not assumed, so the checks hold for either one. The second
    // round of performs flips both back and leaves the shared settings as they were found.
    const bool multiple = settings.multipleInstances(), adds = settings.addsOnNewLayer();
    const auto multipleItem = item("toggleMultipleInstances"), addsItem = item("toggleAddsOnNewLayer");
    EXPECT_EQ(shown(multipleItem.get()).second, multiple);
    EXPECT_EQ(shown(addsItem.get()).second, adds);
    CommandRouter::shared().perform(multipleItem.get());
    CommandRouter::shared().perform(addsItem.get());
    EXPECT_EQ(settings.multipleInstances(), !multiple);
    EXPECT_EQ(settings.addsOnNewLayer(), !adds);
    EXPECT_EQ(shown(multipleItem.get()).second, !multiple);
    CommandRouter::shared().perform(multipleItem.get());
    CommandRouter::shared().perform(addsItem.get());
    EXPECT_EQ(settings.multipleInstances(), multiple);
    EXPECT_EQ(settings.addsOnNewLayer(), adds);
}

TEST_F(AppCommands, NewRunsTheNewImageDialog)
{
    bool shownDialog = false;
    // Registered before perform, because a modal dialog can run its own event loop and keep
    // perform from returning until it is closed. The cast relies on the class name given here.
    whenModal("SizeDialog", [&](QWidget *widget) {
        shownDialog = true;
        QTest::mouseClick(static_cast<SizeDialog *>(widget)->okButton(), Qt::LeftButton);
    });
    const auto newImage = item("newImage");
    EXPECT_TRUE(CommandRouter::shared().validate(newImage.get()));
    CommandRouter::shared().perform(newImage.get());
    turn();
    EXPECT_TRUE(shownDialog);
    EXPECT_EQ(controller->documents().size(), 1);
}

TEST_F(AppCommands, QuitAsksAboutAnEditedDocumentAndCancelKeepsEverything)
{
    EditorWindowController *window = untitledShown();
    modelOf(window).newLayer();
    // The assertion below makes sure that the document now counts as edited; otherwise quitting
    // would have nothing to ask about.
    window->imageDocument()->updateChangeCount(ChangeType{});
    ASSERT_TRUE(window->imageDocument()->isDocumentEdited());
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Cancel"));
    const auto quit = item("terminate");
    EXPECT_TRUE(CommandRouter::shared().validate(quit.get()));
    CommandRouter::shared().perform(quit.get());
    turn();
    EXPECT_EQ(prompter.alerts().size(), 1);
    // quitStatus is an optional, so this asks whether the quitter ran at all; a recorded status of
    // 0 would also be a value and fail here.
    EXPECT_FALSE(quitStatus) << "still running";
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_FALSE(window->imageDocument()->isClosed());
}

TEST_F(AppCommands, QuitWithNothingEditedClosesTheDocumentsAndEndsTheLoop)
{
    untitledShown();
    ScriptedPrompter prompter;
    CommandRouter::shared().perform(item("terminate").get());
    turn();
    EXPECT_TRUE(prompter.alerts().isEmpty());
    // An empty optional never equals 0, so this holds only if the quitter ran and was given 0.
    EXPECT_EQ(quitStatus, 0);
    EXPECT_TRUE(controller->documents().isEmpty());
}

} // namespace

namespace {

TEST_F(AppCommands, CheckForUpdatesRunsACheck)
{
    // Nothing listens on port 1 of the loopback host: the check fails at once.
    DefaultsStore *defaults = ToolSettings::sharedDefaults();
    ASSERT_TRUE(defaults->setValue(QStringLiteral("LMUpdateServer"), PlistValue(QStringLiteral("http://127.0.0.1:1"))));
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Exit Updates"));
    const auto action = item("checkForUpdates");
    EXPECT_TRUE(shown(action.get()).first);
    CommandRouter::shared().perform(action.get());
    // The result comes back through the event loop, so the alert is waited for, up to 15 seconds,
    // instead of being expected after a single turn.
    EXPECT_TRUE(waitUntil([&] { return !prompter.alerts().isEmpty(); }, 15000));
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("Update Check Failed")});
    (void)defaults->remove(QStringLiteral("LMUpdateServer"));
}

// The menus' own actions are validated with no document open. The enabled ones must match the list
// exactly, so an extra item fails just as a missing one does.
TEST_F(AppCommands, WithoutAnEditorWindowOnlyTheApplicationsOwnItemsAreEnabled)
{
    delegate().installMainMenu();
    controller->clearRecentDocuments();
    // captureScreen stands three times because repeats count: three enabled items must carry that
    // name. Sorting both lists takes the menu order out of the comparison but keeps the repeats,
    // so 25 entries are wanted in all.
    const QStringList application{"newImage",     "newFromClipboard", "browseFolder", "importFromPhotos", "browsePhotos", "batchConvert", "openAnother", "toggleMultipleInstances",
                                  "toggleAddsOnNewLayer", "toggleAskOverwrite", "checkForUpdates", "captureScreen", "captureScreen", "captureScreen",
                                  "showAbout", "showHelp", "showCredits", "openWebsite", "showSettings", "uninstall", "fileTypes", "openDocument", "terminate",
                                  "hide",         "arrangeInFront"};
    QStringList enabled;
    int items = 0;
    // The lambda calls itself through the std::function that stores it, hence the capture by
    // reference; a copy would be taken before walk holds anything.
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (auto *sub = action->menu<QMenu *>()) {
                walk(sub);
            } else if (!action->isSeparator() && !action->objectName().isEmpty()) {
                ++items;
                if (CommandRouter::shared().validate(action))
                    enabled << action->objectName();
            }
        }
    };
    ASSERT_FALSE(delegate().menus().isEmpty());
    for (QMenu *menu : delegate().menus())
        walk(menu);
    enabled.sort();
    QStringList wanted = application;
    wanted.sort();
    EXPECT_EQ(enabled, wanted);
    // With 25 enabled, a total above 150 shows that the walk got deep into the submenus and that
    // the other items really were found disabled.
    EXPECT_GT(items, 150);
}

} // namespace

namespace {

// Compares the whole title, so a mnemonic "&" in it would prevent a match. Null means no menu
// fits, and the callers assert on that.
QMenu *menuTitled(const QList<QMenu *> &menus, const QString &title)
{
    for (QMenu *menu : menus)
        if (menu->title() == title)
            return menu;
    return nullptr;
}

TEST_F(AppCommands, TheWindowMenuListsTheEditorWindowsWithTheKeyOneTicked)
{
    delegate().installMainMenu();
    EditorWindowController *first = openShown(QStringLiteral("first.png"), TestImages::filled(30, 20, Qt::red));
    EditorWindowController *second = openShown(QStringLiteral("second.png"), TestImages::filled(30, 20, Qt::blue));
    QMenu *windows = menuTitled(delegate().menus(), QStringLiteral("Window"));
    ASSERT_TRUE(windows);
    // The window list is brought up to date when the menu is about to show. The menu is not really
    // opened here, so the signal is sent by hand.
    Q_EMIT windows->aboutToShow();
    QStringList listed, ticked;
    QAction *firstItem = nullptr;
    for (QAction *action : windows->actions())
        if (action->property("kolvaneListedWindow").isValid() && !action->isSeparator()) {
            listed << action->text();
            if (action->isChecked())
                ticked << action->text();
            if (action->text().startsWith(QLatin1String("first.png")))
                firstItem = action;
        }
    // Each by its file name alone: no "[*]" left of the title's edited marker.
    EXPECT_EQ(listed, QStringList({QStringLiteral("first.png"), QStringLiteral("second.png")}));
    EXPECT_EQ(ticked, QStringList{QStringLiteral("second.png")}) << "the key window";
    ASSERT_TRUE(firstItem);
    firstItem->trigger();
    turn();
    EXPECT_EQ(CommandRouter::shared().keyWindow(), first->window());

    first->imageDocument()->close();
    turn();
    Q_EMIT windows->aboutToShow();
    int still = 0;
    for (QAction *action : windows->actions())
        still += action->property("kolvaneListedWindow").isValid() && !action->isSeparator() ? 1 : 0;
    EXPECT_EQ(still, 1) << "kept current";
    (void)second;
}

TEST_F(AppCommands, OpenRecentListsTheRecentDocumentsAboveClearMenuAndOpensThem)
{
    delegate().installMainMenu();
    controller->clearRecentDocuments();
    QMenu *file = menuTitled(delegate().menus(), QStringLiteral("File"));
    ASSERT_TRUE(file);
    QMenu *recent = file->findChild<QMenu *>(QStringLiteral("openRecentMenu"));
    ASSERT_TRUE(recent);
    const QString a = writeFile(QStringLiteral("a.png"), encoded(TestImages::filled(20, 20, Qt::red), QStringLiteral("public.png")));
    const QString b = writeFile(QStringLiteral("b.png"), encoded(TestImages::filled(20, 20, Qt::green), QStringLiteral("public.png")));
    // The newest comes first: noting a and then b puts b.png at index 0, a.png at 1, the separator
    // at 2 and Clear Menu at 3. The trigger at index 1 below relies on that order.
    controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(a));
    controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(b));
    QStringList titles;
    for (QAction *action : recent->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, QStringList({QStringLiteral("b.png"), QStringLiteral("a.png"), QStringLiteral("-"), QStringLiteral("Clear Menu")}));
    recent->actions().at(1)->trigger();
    turn();
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->documents().first()->fileURL(), QUrl::fromLocalFile(a));
    EXPECT_EQ(pictures().requestOrigin(), PictureController::RequestOrigin::inside);

    // A file gone since shows its error.
    QFile::remove(b);
    ScriptedPrompter prompter;
    prompter.answer(0);
    // Looked up by its text, since opening a.png may have changed the order.
    for (QAction *action : recent->actions())
        if (action->text() == QLatin1String("b.png"))
            action->trigger();
    turn();
    EXPECT_EQ(prompter.alerts().size(), 1);

    recent->actions().last()->trigger();  // Clear Menu, through the router
    turn();
    titles.clear();
    for (QAction *action : recent->actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({QStringLiteral("Clear Menu")}));
}

} // namespace

namespace {

TEST_F(AppCommands, BatchConvertIsAlwaysEnabledAndOpensOneWindow)
{
    auto batch = item("batchConvert");
    EXPECT_TRUE(shown(batch.get()).first);
    CommandRouter::shared().perform(batch.get());
    QPointer<BatchWindow> first = batchWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Batch Convert"));
    // Again: the same window, raised, not a second one.
    CommandRouter::shared().perform(batch.get());
    EXPECT_EQ(batchWindow(), first.data());
    int windows = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        windows += qobject_cast<BatchWindow *>(top) && top->isVisible();
    EXPECT_EQ(windows, 1);
    first->close();
    // The closed window is deleted through a deferred event, which would otherwise wait for the
    // event loop. Sending those events now destroys it before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(batchWindow());
}

TEST_F(AppCommands, OpenPhotosLibraryAndTheShellsEntryShowTheOneWindow)
{
    auto browse = item("browsePhotos");
    EXPECT_TRUE(shown(browse.get()).first);
    CommandRouter::shared().perform(browse.get());
    QPointer<PhotosLibraryWindow> window = photosLibraryWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->model()->selected(), std::nullopt);

    // The editor's way back: a photo of no named album is one of the whole library.
    AppDelegate::installShellOperations();
    const QString photo = QStringLiteral("asset/0A0A0A0A-0000-0000-0000-000000000000");
    EditorShell::call(&EditorShell::showPhotosLibrary, photo, QString());
    EXPECT_EQ(photosLibraryWindow(), window.data());
    EXPECT_EQ(window->model()->album(), QStringLiteral("all"));
    EXPECT_EQ(window->model()->selected(), photo);
    // With an empty photo the window is still shown, but the earlier selection stays.
    EditorShell::call(&EditorShell::showPhotosLibrary, QString(), QString());
    EXPECT_EQ(window->model()->selected(), photo);
    // A photos start taken back closes it as its close button would; with none shown, nothing.
    EditorShell::call(&EditorShell::closePhotosLibrary);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A QPointer goes null only when its object is destroyed, so this tells a deleted window from
    // one that is merely hidden.
    EXPECT_FALSE(window);
    EXPECT_FALSE(photosLibraryWindow());
    EditorShell::call(&EditorShell::closePhotosLibrary);
    EXPECT_FALSE(photosLibraryWindow());
}

} // namespace
