/*
 * Drives the photo editing window with simulated clicks and keys, using a controller from a test
 * editor module loaded at run time. The editor's view records what it was told in a "log"
 * property, which the tests compare with the window's own state: its buttons, alert, menu and
 * final outcome. Done leads from the editor's output to the fixture's commit callback, which
 * answers from a worker thread, so results of a save are waited for. Invokable methods on the view
 * choose how the editor answers, and commitAnswer chooses how the commit does; both have to be set
 * before Done is clicked.
 */
#include "platform/photoediting/PhotoEditingController.h"
#include "platform/photoediting/PhotoEditingExtension.h"
#include "platform/photoediting/PhotoEditingHost.h"
#include "platform/photoediting/PhotoExtensionLoader.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <mutex>
#include <thread>

namespace {

// The test editor module, loaded once for the process.
PhotoEditingExtension &testEditor()
{
    // Both statics last until the process exits, so the tests share one loaded module. The loader
    // comes first because the initializer below uses it.
    static PhotoExtensionLoader loader(QFileInfo(QStringLiteral(KOLVANE_TEST_MODULE_EDITOR)).absolutePath());
    static PhotoEditingExtension *extension = [] {
        const Result<PhotoEditingExtension *> loaded = loader.load();
        // The streamed part of a gtest check is evaluated only when the check fails, so error()
        // isn't called on a successful result.
        EXPECT_TRUE(loaded.has_value()) << loaded.error().message.toStdString();
        return loaded.value_or(nullptr);
    }();
    return *extension;
}

// Gives each test a fresh controller and window with an editing session already started and the
// canvas focused.
class PhotoEditingHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = testEditor().makeController();
        ASSERT_NE(controller, nullptr);
        view = controller->view();
        host = std::make_unique<PhotoEditingHost>(
            *controller, QStringLiteral("IMG 1.jpg"),
            [this](PhotoEditingOutput output, std::function<void(Result<void>)> completion) {
                // The lock covers both the recorded output and the worker list. A test that reads
                // commits takes the same mutex.
                std::lock_guard lock(mutex);
                commits.append(output);
                // Copied before the thread starts, so a test can change commitAnswer later without
                // racing the worker or altering this answer.
                const Result<void> answer = commitAnswer;
                workers.emplace_back([completion = std::move(completion), answer] { completion(answer); });
            });
        // Connected before the window is shown, so an early end of the session would be recorded
        // too.
        ended = std::make_unique<QSignalSpy>(host.get(), &PhotoEditingHost::ended);
        PhotoEditingInput input;
        input.assetId = QStringLiteral("asset/TEST");
        controller->startContentEditing(input, QImage());
        host->show();
        // Key events and focus depend on an active window, so the canvas is given focus only after
        // this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        canvas()->setFocus();
    }
    void TearDown() override
    {
        // A worker may still be calling the host's completion, so all of them are joined before
        // the host goes.
        for (std::thread &worker : workers)
            worker.join();
        // The host was built on a reference to the controller, so it is destroyed first.
        host.reset();
        controller.reset();
    }

    QStringList log() const { return view->property("log").toStringList(); }
    QWidget *canvas() const { return view->findChild<QWidget *>(QStringLiteral("testCanvas")); }
    void stroke()
    {
        QWidget *target = canvas();
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(target, QPoint(80, 60));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(80, 60));
        // A failed ASSERT in a helper returns from the helper alone; the calling test carries on.
        ASSERT_TRUE(log().contains(QStringLiteral("stroke")));
    }
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Finds a button by its exact visible text; null if no alert is open or no button matches.
    QPushButton *alertButton(const QString &title) const
    {
        if (!host->alert())
            return nullptr;
        for (QAbstractButton *button : host->alert()->buttons())
            if (button->text() == title)
                return qobject_cast<QPushButton *>(button);
        return nullptr;
    }
    void keys(const QKeyCombination &combination)
    {
        // Sent to the window, not to a chosen widget, so shortcuts and keyboard focus decide who
        // receives the key.
        QTest::keyClick(host->windowHandle(), combination.key(), combination.keyboardModifiers());
    }
    // The argument of the first ended signal, or no value while the session is open. Later signals
    // would go unnoticed here, so a test that cares checks ended->size() as well.
    std::optional<PhotoEditingHost::Outcome> outcome() const
    {
        if (ended->isEmpty())
            return std::nullopt;
        return ended->first().first().value<PhotoEditingHost::Outcome>();
    }

    std::unique_ptr<PhotoEditingController> controller;
    QWidget *view = nullptr;
    std::unique_ptr<PhotoEditingHost> host;
    std::unique_ptr<QSignalSpy> ended;
    std::mutex mutex;
    QList<PhotoEditingOutput> commits;
    Result<void> commitAnswer;
    std::vector<std::thread> workers;
};

} // namespace

TEST_F(PhotoEditingHostTest, TheWindowIsTheEditorsViewUnderABarWithAnEditMenu)
{
    EXPECT_EQ(host->windowTitle(), QStringLiteral("IMG 1.jpg — Kolvane Photos"));
    EXPECT_EQ(view->window(), host.get());
    const QPoint cancelAt = host->cancelButton()->mapTo(host.get(), QPoint());
    const QPoint doneAt = host->doneButton()->mapTo(host.get(), QPoint());
    // Compares left edges: in a window 800 wide, Cancel has to start before 200 and Done after
    // 600.
    EXPECT_LT(cancelAt.x(), host->width() / 4);
    EXPECT_GT(doneAt.x(), host->width() * 3 / 4);
    EXPECT_GE(view->mapTo(host.get(), QPoint()).y(), cancelAt.y() + host->cancelButton()->height());
    EXPECT_FALSE(host->savingLabel()->isVisible());

    ASSERT_EQ(host->menuBar()->actions().size(), 1);
    QMenu *edit = host->menuBar()->actions().first()->menu();
    EXPECT_EQ(host->menuBar()->actions().first()->text(), QStringLiteral("Edit"));
    QStringList items;
    // A separator becomes "-" and any other item its text, a space and its shortcut, as in "Undo
    // Ctrl+Z". toString() uses the portable form by default, so the result doesn't depend on the
    // locale.
    for (const QAction *action : edit->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text() + QLatin1Char(' ') + action->shortcut().toString());
    EXPECT_EQ(items, (QStringList{"Undo Ctrl+Z", "Redo Ctrl+Shift+Z", "-", "Select All Ctrl+A", "Deselect Ctrl+D",
                                  "Invert Selection Ctrl+Shift+I"}));
    // The undo items follow the editor's stack when the menu opens.
    EXPECT_FALSE(host->undoAction()->isEnabled());
    stroke();
    // Emitting the signal triggers the menu's refresh without opening a popup.
    Q_EMIT edit->aboutToShow();
    EXPECT_TRUE(host->undoAction()->isEnabled());
    EXPECT_EQ(host->undoAction()->text(), QStringLiteral("Undo Stroke"));
    EXPECT_FALSE(host->redoAction()->isEnabled());
}

TEST_F(PhotoEditingHostTest, CancelWithoutAChangeEndsAtOnce)
{
    click(host->cancelButton());
    EXPECT_EQ(host->alert(), nullptr);
    // Checked without waiting: with nothing to discard, the session has to end within the click
    // itself.
    EXPECT_EQ(outcome(), PhotoEditingHost::Outcome::cancelled);
    EXPECT_TRUE(log().contains(QStringLiteral("cancel")));
    EXPECT_FALSE(host->isVisible());
}

TEST_F(PhotoEditingHostTest, CancelAfterAChangeAsksAndKeepEditingKeepsTheSession)
{
    stroke();
    click(host->cancelButton());
    ASSERT_NE(host->alert(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return host->alert()->isVisible(); }));
    EXPECT_EQ(host->alert()->text(), QStringLiteral("Discard your changes to this photo?"));
    EXPECT_EQ(host->alert()->informativeText(), QStringLiteral("The photo stays as it was."));
    ASSERT_NE(alertButton(QStringLiteral("Keep Editing")), nullptr);
    ASSERT_NE(alertButton(QStringLiteral("Discard Changes")), nullptr);
    EXPECT_EQ(host->alert()->defaultButton(), alertButton(QStringLiteral("Keep Editing")));
    EXPECT_EQ(host->alert()->windowModality(), Qt::WindowModal);
    click(alertButton(QStringLiteral("Keep Editing")));
    EXPECT_TRUE(waitUntil([&] { return !host->alert(); }));
    EXPECT_FALSE(outcome().has_value());
    // Asking alone must not reach the editor; it hears of the cancel only once the changes are
    // discarded.
    EXPECT_FALSE(log().contains(QStringLiteral("cancel")));
    EXPECT_TRUE(host->isVisible());

    // The close button is Cancel: it asks too, and the window stays until the answer.
    EXPECT_FALSE(host->close());
    ASSERT_NE(host->alert(), nullptr);
    EXPECT_TRUE(host->isVisible());
    click(alertButton(QStringLiteral("Discard Changes")));
    EXPECT_TRUE(waitUntil([&] { return outcome().has_value(); }));
    EXPECT_EQ(outcome(), PhotoEditingHost::Outcome::cancelled);
    // Cancel was requested twice, by the button and by closing, yet only the confirmed request may
    // reach the editor and end the session.
    EXPECT_EQ(log().count(QStringLiteral("cancel")), 1);
    EXPECT_EQ(ended->size(), 1);
}

TEST_F(PhotoEditingHostTest, DoneShowsSavingAndASecondClickDoesNothing)
{
    // With "hold" the editor leaves its finish unanswered until releaseFinish, which keeps the
    // window in its saving state for the checks in between.
    QMetaObject::invokeMethod(view, "setFinishAnswer", Q_ARG(QString, QStringLiteral("hold")));
    stroke();
    click(host->doneButton());
    EXPECT_TRUE(host->isSaving());
    EXPECT_TRUE(host->savingLabel()->isVisible());
    EXPECT_EQ(host->savingLabel()->text(), QStringLiteral("Saving…"));
    EXPECT_FALSE(host->doneButton()->isEnabled());
    EXPECT_FALSE(host->cancelButton()->isEnabled());
    click(host->doneButton());
    click(host->cancelButton());
    // Neither the close button nor the Edit menu's keys act while the photo is saved.
    EXPECT_FALSE(host->close());
    // The stroke above left something to undo, so silence here comes from the saving state and not
    // from an empty undo stack.
    keys(Qt::CTRL | Qt::Key_Z);
    waitFor(50);
    EXPECT_EQ(log().count(QStringLiteral("finish")), 1);
    EXPECT_FALSE(log().contains(QStringLiteral("cancel")));
    EXPECT_FALSE(log().contains(QStringLiteral("undo")));
    EXPECT_EQ(host->alert(), nullptr);
    EXPECT_FALSE(outcome().has_value());

    QMetaObject::invokeMethod(view, "releaseFinish", Q_ARG(bool, true));
    // The commit is answered on a worker thread, so the outcome arrives some time after the
    // release.
    EXPECT_TRUE(waitUntil([&] { return outcome().has_value(); }));
    EXPECT_EQ(outcome(), PhotoEditingHost::Outcome::done);
    std::lock_guard lock(mutex);
    ASSERT_EQ(commits.size(), 1);
    EXPECT_EQ(commits.first().assetId, QStringLiteral("asset/TEST"));
}

TEST_F(PhotoEditingHostTest, AFailedSaveIsShownAndTheSessionStaysOpen)
{
    struct Case {
        const char *name;
        QString finishAnswer;
        Result<void> commitAnswer;
        QString informative;
        int commits;
    };
    // The first case yields no output, so the commit callback is never reached and no explanation
    // is shown. In the second the commit fails, and the error's two texts are joined with a space.
    const QList<Case> cases{
        {"no output", QStringLiteral("none"), {}, QString(), 0},
        {"commit refused", QStringLiteral("output"),
         fail(Error::make(ErrorCode::fileReadNoSuchFile, QStringLiteral("The rendered picture is gone."),
                          QStringLiteral("Try again."))),
         QStringLiteral("The rendered picture is gone. Try again."), 1},
    };
    // One stroke serves both cases and the final save, which shows that a failure doesn't lose the
    // edit.
    stroke();
    int expectedCommits = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMetaObject::invokeMethod(view, "setFinishAnswer", Q_ARG(QString, c.finishAnswer));
        commitAnswer = c.commitAnswer;
        click(host->doneButton());
        ASSERT_TRUE(waitUntil([&] { return host->alert() != nullptr; }));
        EXPECT_EQ(host->alert()->text(), QStringLiteral("“IMG 1.jpg” could not be saved.")) << "the photo named";
        EXPECT_EQ(host->alert()->informativeText(), c.informative);
        // commits is never cleared, so the expected number is a running total: 0 after the first
        // case, 0 + 1 = 1 after the second.
        expectedCommits += c.commits;
        {
            // Held in its own block, because the commit callback locks the same non-recursive
            // mutex on a later save.
            std::lock_guard lock(mutex);
            EXPECT_EQ(commits.size(), expectedCommits);
        }
        EXPECT_FALSE(host->isSaving());
        EXPECT_FALSE(host->savingLabel()->isVisible());
        EXPECT_TRUE(host->doneButton()->isEnabled());
        EXPECT_TRUE(host->cancelButton()->isEnabled());
        click(alertButton(QStringLiteral("OK")));
        EXPECT_TRUE(waitUntil([&] { return !host->alert(); }));
        EXPECT_FALSE(outcome().has_value());
        EXPECT_TRUE(host->isVisible());
    }
    // The edit is still there to be saved.
    QMetaObject::invokeMethod(view, "setFinishAnswer", Q_ARG(QString, QStringLiteral("output")));
    // An empty result means success, so this save goes through and ends the session.
    commitAnswer = {};
    click(host->doneButton());
    EXPECT_TRUE(waitUntil([&] { return outcome().has_value(); }));
    EXPECT_EQ(outcome(), PhotoEditingHost::Outcome::done);
}

TEST_F(PhotoEditingHostTest, ReturnAndEscapeAreTheCanvasesNotTheButtons)
{
    stroke();
    keys(Qt::Key_Return);
    keys(Qt::Key_Escape);
    waitFor(50);
    // In many dialogs Return presses the default button and Escape cancels. Here both have to
    // arrive at the canvas, in the order typed.
    EXPECT_EQ(log().filter(QStringLiteral("key ")), (QStringList{"key Return", "key Escape"}));
    EXPECT_FALSE(log().contains(QStringLiteral("finish")));
    EXPECT_FALSE(log().contains(QStringLiteral("cancel")));
    EXPECT_EQ(host->alert(), nullptr);
    EXPECT_FALSE(outcome().has_value());
}

TEST_F(PhotoEditingHostTest, TheEditMenusKeysFollowTheUndoStackAndYieldToTyping)
{
    struct Case {
        const char *name;
        std::function<void()> before;
        QKeyCombination keys;
        QString logged;  // what the editor was told last, or empty for nothing
    };
    // Does nothing, for rows that need no preparation; older log entries are cut off by position
    // in the loop below.
    const auto clearLog = [] {};
    auto *field = view->findChild<QLineEdit *>(QStringLiteral("testField"));
    ASSERT_NE(field, nullptr);
    // The rows run in order on one session and build on each other. The stroke is undone in the
    // second row and redone in the third, which leaves the fourth nothing to redo and the last one
    // a stroke that could be undone.
    const QList<Case> cases{
        {"undo with nothing to undo", clearLog, Qt::CTRL | Qt::Key_Z, {}},
        {"undo after a stroke", [&] { stroke(); }, Qt::CTRL | Qt::Key_Z, QStringLiteral("undo")},
        {"redo", clearLog, Qt::CTRL | Qt::SHIFT | Qt::Key_Z, QStringLiteral("redo")},
        {"redo with nothing to redo", clearLog, Qt::CTRL | Qt::SHIFT | Qt::Key_Z, {}},
        {"select all on the canvas", clearLog, Qt::CTRL | Qt::Key_A, QStringLiteral("select all")},
        {"deselect", clearLog, Qt::CTRL | Qt::Key_D, QStringLiteral("deselect")},
        {"invert selection", clearLog, Qt::CTRL | Qt::SHIFT | Qt::Key_I, QStringLiteral("invert selection")},
        {"select all while the canvas takes typing",
         [&] { QMetaObject::invokeMethod(view, "setTyping", Q_ARG(bool, true)); }, Qt::CTRL | Qt::Key_A,
         QStringLiteral("typed select all")},
        {"select all in a text field",
         [&] {
             QMetaObject::invokeMethod(view, "setTyping", Q_ARG(bool, false));
             // Focus stays in the field for the remaining rows, so their keys must not reach the
             // editor either.
             field->setFocus();
             // Starts with nothing selected, so the selection checked at the end has to come from
             // Ctrl+A.
             field->deselect();
         },
         Qt::CTRL | Qt::Key_A, {}},
        {"deselect in a text field", clearLog, Qt::CTRL | Qt::Key_D, {}},
        {"undo in a text field", clearLog, Qt::CTRL | Qt::Key_Z, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        // Taken after the preparation, so its entries don't count: in the second row "stroke" is
        // already in the log and only "undo" remains to compare.
        const qsizetype before = log().size();
        keys(c.keys);
        waitFor(20);
        const QStringList told = log().mid(before);
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(told.isEmpty()) << told.join(u", ").toStdString();
        } else {
            // Compares the whole list, so a key that reached the editor twice would fail as well.
            EXPECT_EQ(told, QStringList{c.logged});
        }
    }
    // The field took its own select all.
    EXPECT_EQ(field->selectedText(), field->text());
}
