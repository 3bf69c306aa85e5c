// The edited state through edits, undo, redo, saves and reads, and the names documents show.
#include "DocumentsFixture.h"

#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>

namespace {

// Steps: e an edit, d a discardable edit, u undo, r redo, s save, o content read from
// elsewhere, c cleared. Expected: T edited, F clean, after each step.
struct Sequence {
    const char *name;
    std::string steps;
    // Holds one letter for each step, so it must be as long as the steps.
    std::string expected;
    // At 0 the undo manager keeps its own limit.
    int levels = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case;
// without it the struct would be shown as raw bytes.
void PrintTo(const Sequence &sequence, std::ostream *out)
{
    *out << sequence.name;
}

std::string repeat(char c, int n)
{
    return std::string(size_t(n), c);
}

class EditedState : public DocumentsFixture, public ::testing::WithParamInterface<Sequence> {};

TEST_P(EditedState, FollowsTheContentAgainstTheLastSave)
{
    const Sequence &sequence = GetParam();
    // A case with too few expected letters would read past the end below, so the lengths are
    // checked first.
    ASSERT_EQ(sequence.steps.size(), sequence.expected.size());
    TestDocument *document = open(writeDocumentFile(QStringLiteral("a.png"), "start"));
    ASSERT_TRUE(document);
    if (sequence.levels)
        document->undoManager()->setLevelsOfUndo(sequence.levels);
    int edits = 0;
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
        switch (sequence.steps[i]) {
        // The running number gives each edit a content different from the one before.
        case 'e': document->edit(QByteArray::number(++edits)); break;
        // Sets the content it already has, marked discardable, so there is a new undo step but
        // nothing to save.
        case 'd': document->edit(document->content, true); break;
        case 'u': document->undoManager()->undo(); break;
        case 'r': document->undoManager()->redo(); break;
        case 's': document->saveDocument({}); break;
        case 'o': document->updateChangeCount({ChangeKind::readOtherContents}); break;
        case 'c': document->updateChangeCount({ChangeKind::cleared}); break;
        }
        QCoreApplication::processEvents();  // lets lone registrations close
        const bool expected = sequence.expected[i] == 'T';
        EXPECT_EQ(document->isDocumentEdited(), expected) << sequence.name << ", after step " << i + 1;
        // The window's marker is checked after each step too, so a state that changes without
        // telling its window is caught.
        EXPECT_EQ(document->windowControllers().first()->window()->isWindowModified(), expected)
            << sequence.name << ", marker after step " << i + 1;
    }
}

// In "esur" the undo leaves the saved content, so the document is edited, and the redo returns to
// it. A new edit after that undo drops the redo branch with the saved state, so no undo or redo is
// clean again until a save. With 60 levels, 61 edits push out the oldest step: 60 undos end one
// edit past the save and the 61st does nothing, hence 122 edited results. Content from elsewhere
// stays edited through an undo until it is cleared or saved.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EditedState,
    ::testing::Values(
        Sequence{"save, undo, redo", "esur", "TFTF"},
        Sequence{"save, undo, new edit, then any undo and redo", "esueururuuurrrs", "TFTTTTTTTTTTTTF"},
        Sequence{"save, undo, discardable step, new edit", "esudeuurr", "TFTTTTTTT"},
        Sequence{"discardable steps alone", "sdduur", "FFFFFF"},
        Sequence{"save with a redo waiting, discardable step, redo gone", "eeusdr", "TTTFFF"},
        Sequence{"61 edits after a save at 60 levels", "s" + repeat('e', 61) + repeat('u', 61),
                 "F" + repeat('T', 122), 60},
        Sequence{"content from elsewhere until cleared", "oeucs", "TTTFF"},
        Sequence{"content from elsewhere, then a save", "oes", "TTF"}),
    [](const ::testing::TestParamInfo<Sequence> &info) { return "case" + std::to_string(info.index); });

TEST_F(DocumentsFixture, SaveRightAfterAnEditBeforeTheLoopTurnsIsClean)
{
    TestDocument *document = open(writeDocumentFile(QStringLiteral("a.png"), "start"));
    ASSERT_TRUE(document);
    document->edit("changed");  // its step is still open: no changeDone yet
    // The save has to take the open step into account itself. If the step closed and was counted
    // later, the check after the loop's turn would find the document edited.
    document->saveDocument({});
    EXPECT_FALSE(document->isDocumentEdited());
    QCoreApplication::processEvents();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->changes.last(), (ChangeType{ChangeKind::cleared}));
}

// With 2 closed, the next name fills that gap; the one after it gets 4, because 1 (shown without a
// number), 2 and 3 are then in use.
TEST_F(DocumentsFixture, UntitledNamesTakeTheSmallestFreeNumber)
{
    TestDocument *first = addUntitled();
    TestDocument *second = addUntitled();
    TestDocument *third = addUntitled();
    EXPECT_EQ(first->displayName(), "Untitled");
    EXPECT_EQ(second->displayName(), "Untitled 2");
    EXPECT_EQ(third->displayName(), "Untitled 3");
    second->close();
    settle();
    EXPECT_EQ(addUntitled()->displayName(), "Untitled 2");
    EXPECT_EQ(addUntitled()->displayName(), "Untitled 4");
}

TEST_F(DocumentsFixture, NamesFollowTheFileAndAnExplicitNameLastsUntilTheFileChanges)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    TestDocument *document = addUntitled();
    document->makeWindowControllers();
    QWidget *window = document->windowControllers().first()->window();
    // [*] is Qt's placeholder for the modified marker. Qt shows it while the window is marked
    // modified and hides it otherwise.
    EXPECT_EQ(window->windowTitle(), "Untitled[*]");

    panels.answer(QUrl::fromLocalFile(path(QStringLiteral("Holiday.png"))));
    document->saveDocumentAs({});
    EXPECT_EQ(document->displayName(), "Holiday.png");
    EXPECT_EQ(window->windowTitle(), "Holiday.png[*]");

    // The explicit name replaces the file's name in the title at once, though the file on disk is
    // still Holiday.png.
    document->setDisplayName(QStringLiteral("Trip"));
    EXPECT_EQ(window->windowTitle(), "Trip[*]");
    document->edit("more");
    document->saveDocument({});  // the same file: the name stays
    EXPECT_EQ(document->displayName(), "Trip");

    panels.answer(QUrl::fromLocalFile(path(QStringLiteral("Beach.png"))));
    // Saving to another file ends the explicit name, and both name and title follow the new file
    // again.
    document->saveDocumentAs({});
    EXPECT_EQ(document->displayName(), "Beach.png");
    EXPECT_EQ(window->windowTitle(), "Beach.png[*]");
}

} // namespace
