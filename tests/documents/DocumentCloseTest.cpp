// The close question, closing windows and the review before quitting.
#include "DocumentsFixture.h"

#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"

#include <QFile>

namespace {

// Runs the question once for each button and once for being dismissed, which counts as Cancel. The
// answer is the button's index: 0 saves, 1 discards, 2 cancels.
TEST_F(DocumentsFixture, EveryAnswerOfTheCloseQuestion)
{
    const struct {
        const char *name;
        std::optional<int> answer;
        bool mayClose;
        bool saved;
    } cases[] = {
        {"Save", 0, true, true},
        {"Don't Save", 1, true, false},
        {"Cancel", 2, false, false},
        {"dismissed", std::nullopt, false, false},
    };
    for (const auto &c : cases) {
        // A new prompter for each round, so its list of alerts holds just this round's question.
        ScriptedPrompter prompter;
        prompter.answer(c.answer);
        const QString file = writeDocumentFile(QStringLiteral("%1.png").arg(QString::fromLatin1(c.name)), "old");
        TestDocument *document = open(file);
        ASSERT_TRUE(document);
        document->edit("new");
        int calls = 0;
        // Starts as the opposite of the expected result, so a callback that is not called cannot
        // pass. It is checked right after the call, without settling, so the scripted answer has
        // to come through at once.
        bool mayClose = !c.mayClose;
        document->canCloseDocument([&](bool ok) {
            mayClose = ok;
            ++calls;
        });
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(mayClose, c.mayClose) << c.name;
        ASSERT_EQ(prompter.alerts().size(), 1);
        const Alert &alert = prompter.alerts().first();
        EXPECT_EQ(alert.message, QStringLiteral("Do you want to save the changes made to “%1.png”?").arg(c.name));
        EXPECT_EQ(alert.informativeText, "Your changes will be lost if you don’t save them.");
        EXPECT_EQ(alert.buttons, (QStringList{"Save", "Don’t Save", "Cancel"}));
        EXPECT_EQ(alert.keyFor(1), QKeySequence(Qt::CTRL | Qt::Key_D));
        EXPECT_EQ(alert.window, document->windowForSheet());
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Read before the document is closed, so the bytes show what the answer alone did: only
        // Save replaces "old" with "new".
        EXPECT_EQ(written.readAll(), TestDocument::fileBytes(c.saved ? "new" : "old")) << c.name;
        document->close();
        settle();
    }
}

TEST_F(DocumentsFixture, AnUneditedDocumentClosesWithoutAQuestion)
{
    ScriptedPrompter prompter;
    TestDocument *document = open(writeDocumentFile(QStringLiteral("a.png"), "x"));
    ASSERT_TRUE(document);
    // Starts false, so the callback must really run with true although no answer was scripted.
    bool mayClose = false;
    document->canCloseDocument([&](bool ok) { mayClose = ok; });
    EXPECT_TRUE(mayClose);
}

// An untitled document needs a file name first, so Save leads on to a second panel that can be
// cancelled as well. Cancelling there has to keep the document open, or the drawing would be lost
// after the user asked to save it.
TEST_F(DocumentsFixture, SaveOnAnUntitledDocumentClosesOnlyOnceWritten)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    TestDocument *document = addUntitled();
    document->makeWindowControllers();
    document->edit("drawn");
    // Turns null when the document is deleted, which is how both halves tell whether it is still
    // there.
    QPointer<TestDocument> alive(document);
    WindowController *window = document->windowControllers().first();

    prompter.choose(QStringLiteral("Save"));
    panels.cancel();
    window->performClose();
    settle();
    // Must stop the test on failure, since the next line uses the document.
    ASSERT_TRUE(alive);
    EXPECT_EQ(document->windowControllers().size(), 1);

    prompter.choose(QStringLiteral("Save"));
    panels.answer(QUrl::fromLocalFile(path(QStringLiteral("drawn.png"))));
    window->performClose();
    settle();
    EXPECT_FALSE(alive);
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("drawn.png"))));
}

// Closing one of two windows loses nothing, even with unsaved changes, so no question comes. Only
// the window whose closing would end the document asks.
TEST_F(DocumentsFixture, OnlyTheLastWindowOfADocumentAsks)
{
    ScriptedPrompter prompter;
    TestDocument *document = open(writeDocumentFile(QStringLiteral("a.png"), "x"));
    ASSERT_TRUE(document);
    document->makeWindowControllers();  // a second window
    document->showWindows();
    document->edit("changed");
    auto *first = static_cast<TestWindowController *>(document->windowControllers().at(0));
    // Watched through a QPointer because this controller is meant to be deleted; the first one has
    // to survive until the end.
    QPointer<TestWindowController> second = static_cast<TestWindowController *>(document->windowControllers().at(1));

    // The window's own close button.
    second->window()->close();
    settle();
    EXPECT_TRUE(prompter.alerts().isEmpty());
    EXPECT_FALSE(second);
    EXPECT_EQ(document->windowControllers(), QList<WindowController *>{first});

    prompter.choose(QStringLiteral("Cancel"));
    first->window()->close();
    settle();
    EXPECT_EQ(prompter.alerts().size(), 1);
    // After Cancel the window must be untouched: still listed, still visible, and not yet told
    // that it will close.
    EXPECT_EQ(document->windowControllers(), QList<WindowController *>{first});
    EXPECT_TRUE(first->window()->isVisible());
    EXPECT_EQ(first->willCloseCount, 0);

    QPointer<TestDocument> alive(document);
    prompter.choose(QStringLiteral("Don’t Save"));
    first->window()->close();
    settle();
    EXPECT_FALSE(alive);
}

// A second close() must do nothing. The controller is still read after both calls, which works
// because its deletion waits until settle(); only then is the destroyed signal counted.
TEST_F(DocumentsFixture, ClosingADocumentClosesEachWindowOnce)
{
    TestDocument *document = open(writeDocumentFile(QStringLiteral("a.png"), "x"));
    ASSERT_TRUE(document);
    auto *window = static_cast<TestWindowController *>(document->windowControllers().first());
    int closes = 0;
    QObject::connect(window, &QObject::destroyed, [&] { ++closes; });
    const QWidget *widget = window->window();
    EXPECT_EQ(WindowController::forWindow(widget), window);
    document->close();
    document->close();
    EXPECT_EQ(window->willCloseCount, 1);
    EXPECT_TRUE(controller->documents().isEmpty());
    settle();
    EXPECT_EQ(closes, 1);
    // The lookup must forget a destroyed controller, or it would hand out a dangling pointer.
    EXPECT_EQ(WindowController::forWindow(widget), nullptr);
}

// Edited documents are asked about one by one in the order they were opened, and the first Cancel
// ends the round with a single answer of false.
TEST_F(DocumentsFixture, TheReviewBeforeQuittingStopsAtTheFirstCancel)
{
    ScriptedPrompter prompter;
    QList<TestDocument *> documents;
    for (int i = 0; i < 3; ++i) {
        TestDocument *document = open(writeDocumentFile(QStringLiteral("d%1.png").arg(i), "x"));
        ASSERT_TRUE(document);
        document->edit("changed");
        documents << document;
    }
    // Unedited documents are not asked about.
    ASSERT_TRUE(open(writeDocumentFile(QStringLiteral("clean.png"), "x")));
    prompter.choose(QStringLiteral("Don’t Save")).choose(QStringLiteral("Cancel"));
    int calls = 0;
    bool mayQuit = true;
    controller->reviewUnsavedDocuments([&](bool ok) {
        mayQuit = ok;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(mayQuit);
    // The cancelled question about d1 is the last; d2 is not reached and clean.png is left out.
    EXPECT_EQ(prompter.messages(), (QStringList{"Do you want to save the changes made to “d0.png”?",
                                                "Do you want to save the changes made to “d1.png”?"}));

    // Three answers are needed again, because Don’t Save in the first round left d0 edited. The
    // second answer therefore falls to d1, which must be unedited afterwards.
    prompter.choose(QStringLiteral("Don’t Save")).choose(QStringLiteral("Save")).choose(QStringLiteral("Don’t Save"));
    controller->reviewUnsavedDocuments([&](bool ok) {
        mayQuit = ok;
        ++calls;
    });
    // The counter runs on from the first round, so 2 means that this callback also came exactly
    // once.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(mayQuit);
    EXPECT_FALSE(documents.at(1)->isDocumentEdited());
}

} // namespace
