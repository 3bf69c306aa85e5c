/*
 * Works the metadata panel with keys, clicks and menu actions, and checks the widgets against the
 * metadata store and the undo history. Text typed into a row is held as a pending edit until
 * Return or the loss of focus commits it as one undo step. A new field goes through a draft
 * instead, which disappears when its value is accepted and stays open with a message when it is
 * refused. Stripping and removing act on the store at once. Where a result depends on focus,
 * layout or late deletion, the test lets Qt handle its events before it looks.
 */
#include "PanelFixture.h"

#include "panels/AddFieldCard.h"
#include "panels/ClippedTextLabel.h"
#include "panels/InfoCard.h"
#include "panels/InfoTab.h"
#include "panels/MetadataRow.h"
#include "panels/smallviews/CoinButton.h"
#include "platform/codec/MetadataOps.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

class InfoTabTest : public PanelFixture {
protected:
    InfoTab *makeTab()
    {
        auto *tab = new InfoTab(*metadata, *settings);
        // The tab needs a shown window: isVisible is false for a widget whose parents are hidden,
        // and keyboard focus depends on it too.
        showInWindow(tab, QSize(266, 700));
        return tab;
    }

    // Metadata holding the given (path, text) fields.
    static std::optional<ImageMetadata> withFields(std::initializer_list<std::pair<const char *, const char *>> fields)
    {
        // Starts without metadata and feeds each result into the next call. Should a call give
        // back nothing, the path that caused it is reported.
        std::optional<ImageMetadata> value;
        for (const auto &[path, text] : fields) {
            value = setMetadataValue(QString::fromUtf8(text), QString::fromLatin1(path), value);
            EXPECT_TRUE(value) << path;
        }
        return value;
    }

    std::optional<QString> stored(const QString &path) const
    {
        // Reads the store, not the widgets, so a test can tell typed text from committed text. An
        // absent path gives nullopt; a field holding an empty string would still count as present.
        for (const MetadataItem &item : metadata->items()) {
            if (item.path == path)
                return item.value;
        }
        return std::nullopt;
    }

    static QStringList titles(const QMenu *menu)
    {
        QStringList found;
        for (QAction *action : menu->actions())
            found << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return found;
    }

    static QAction *item(const QMenu *menu, const QString &title)
    {
        // Titles must match exactly; without a match the result is null, which callers have to
        // check.
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    // Types into a field that has the keyboard focus, as a user does.
    static void typeInto(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        // Lets the field that had the focus finish first, since losing it commits that field's
        // edit. Without this, the commit could fall in the middle of the new typing.
        QCoreApplication::processEvents();
        field->selectAll();
        // Sent key by key because QLineEdit emits textEdited for user input but not for setText.
        QTest::keyClicks(field, text);
    }

    void choose(InfoTab *tab, const QString &title)
    {
        QAction *choice = item(tab->addMenu(), title);
        ASSERT_TRUE(choice) << title.toStdString();
        // Triggers the action without opening the menu, so no popup takes the focus away from a
        // field.
        choice->trigger();
    }

    // Treats a widget that does not exist like a hidden one. Tests that need to know it was never
    // built check the pointer itself.
    static bool shown(QWidget *widget) { return widget && widget->isVisible(); }
};

TEST_F(InfoTabTest, WithoutMetadataOrFactsOnlyTheNoteTheMenusAndTheSwitchShow)
{
    InfoTab *tab = makeTab();
    EXPECT_TRUE(shown(tab->noMetadataNote()));
    EXPECT_EQ(tab->noMetadataNote()->text(), QStringLiteral("This picture has no metadata."));
    // These cards are absent, not merely hidden, so the pointers are checked and not their
    // visibility.
    EXPECT_FALSE(tab->factsCard());
    EXPECT_TRUE(tab->sectionCards().isEmpty());
    EXPECT_FALSE(tab->addCard());
    EXPECT_TRUE(shown(tab->addMenuButton()));
    EXPECT_TRUE(tab->addMenuButton()->isEnabled());
    EXPECT_FALSE(tab->stripMenuButton()->isEnabled());
    EXPECT_EQ(tab->addMenuButton()->width(), 76);
    EXPECT_EQ(tab->stripMenuButton()->width(), 76);
    EXPECT_EQ(tab->stripOnSaveBox()->text(), QStringLiteral("Strip all metadata when saving"));
    EXPECT_EQ(tab->stripOnSaveBox()->toolTip(), QStringLiteral("Applies to every file you save, until you turn it off"));

    // Facts, still no metadata: the card above the note.
    metadata->setFacts({{QStringLiteral("Kind"), QStringLiteral("JPEG")}, {QStringLiteral("Size"), QStringLiteral("1.2 MB")}});
    // Qt applies layout changes through posted events, so the vertical positions compared below
    // are settled only after this.
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(tab->factsCard()));
    EXPECT_EQ(tab->factsCard()->titleLabel()->text(), QStringLiteral("Opened File"));
    EXPECT_TRUE(shown(tab->noMetadataNote()));
    EXPECT_LT(tab->factsCard()->y(), tab->noMetadataNote()->y());
}

TEST_F(InfoTabTest, SectionsFollowTheGroupsAndTheAddMenuTheFieldTable)
{
    // Five fields for four sections: title and city share Description. City sits there even though
    // stripping the location removes it, so section and strip rule are separate matters.
    metadata->setValue(withFields({{"dc:title", "Sunset"}, {"tiff:Make", "Acme"}, {"exif:GPSLatitude", "45.5"},
                                   {"kvp:Mood", "calm"}, {"photoshop:City", "Lyon"}}));
    InfoTab *tab = makeTab();
    QStringList sections;
    for (InfoCard *card : tab->sectionCards())
        sections << card->titleLabel()->text();
    EXPECT_EQ(sections, (QStringList{"Description", "Camera & Technical", "Location", "My Fields"}));
    EXPECT_FALSE(shown(tab->noMetadataNote()));
    MetadataRow *title = tab->row(QStringLiteral("dc:title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->nameLabel()->text(), QStringLiteral("Title"));
    EXPECT_EQ(title->nameLabel()->toolTip(), QStringLiteral("dc:title"));
    EXPECT_EQ(title->removeButton()->help(), QStringLiteral("Remove Title"));
    EXPECT_EQ(title->removeButton()->symbol(), QStringLiteral("minus"));
    EXPECT_EQ(title->field()->text(), QStringLiteral("Sunset"));
    // Known fields first in table order, within their section.
    EXPECT_EQ(tab->rows(MetadataGroup::description),
              (QList<MetadataRow *>{title, tab->row(QStringLiteral("photoshop:City"))}));

    QStringList expected;
    // The expected titles come from the field table itself, so this checks that the menu follows
    // it in order, whatever the table holds.
    for (const MetadataField &field : MetadataField::known())
        expected << field.title;
    expected << QStringLiteral("—") << QStringLiteral("My Own Field…");
    // Fifteen known fields, a separator and the item for an own field. This also pins the table's
    // length, which makes index 14 the last known field.
    EXPECT_EQ(expected.size(), 17);
    EXPECT_EQ(titles(tab->addMenu()), expected);
    EXPECT_EQ(expected.first(), QStringLiteral("Title"));
    EXPECT_EQ(expected[14], QStringLiteral("Longitude"));
}

TEST_F(InfoTabTest, AKnownFieldsFormAddsItsValueOrSaysItDoesNotFit)
{
    InfoTab *tab = makeTab();
    choose(tab, QStringLiteral("Caption"));
    AddFieldCard *card = tab->addCard();
    ASSERT_TRUE(shown(card));
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Add Caption"));
    EXPECT_FALSE(shown(card->nameField()));
    EXPECT_EQ(card->valueField()->placeholderText(), QStringLiteral("What the picture shows"));
    EXPECT_FALSE(shown(card->failureLabel()));
    typeInto(card->valueField(), QStringLiteral("  Boats at dusk "));
    // The draft keeps the text just as typed, spaces included; trimming happens only on commit.
    EXPECT_EQ(metadata->draft()->value, QStringLiteral("  Boats at dusk "));
    QTest::keyClick(card->valueField(), Qt::Key_Return);
    EXPECT_EQ(stored(QStringLiteral("dc:description")), QStringLiteral("Boats at dusk")) << "trimmed";
    EXPECT_FALSE(metadata->draft());
    // The draft is gone at once, but the card is looked for only after events have run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab->addCard());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Metadata"));

    choose(tab, QStringLiteral("Latitude"));
    card = tab->addCard();
    ASSERT_TRUE(card);
    // Just past the 90 degrees a latitude can reach.
    typeInto(card->valueField(), QStringLiteral("91"));
    QTest::mouseClick(card->addButton(), Qt::LeftButton);
    ASSERT_TRUE(metadata->draft());
    EXPECT_TRUE(metadata->draft()->failed);
    EXPECT_EQ(metadata->draft()->value, QStringLiteral("91")) << "kept";
    EXPECT_TRUE(shown(card->failureLabel()));
    EXPECT_EQ(card->failureLabel()->text(), QStringLiteral("That value doesn't fit this field."));
    EXPECT_FALSE(stored(QStringLiteral("exif:GPSLatitude")));
    // Typing keeps the message; a new choice starts afresh; Cancel closes.
    QTest::keyClicks(card->valueField(), QStringLiteral("0"));
    EXPECT_TRUE(shown(card->failureLabel()));
    // The same form is reset in place, which is why the card pointer from before is still used in
    // the checks that follow.
    choose(tab, QStringLiteral("Latitude"));
    EXPECT_FALSE(metadata->draft()->failed);
    EXPECT_EQ(card->valueField()->text(), QString());
    EXPECT_FALSE(shown(card->failureLabel()));
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(metadata->draft());
}

TEST_F(InfoTabTest, OwnFieldNamesGiveAPathOrFailWithTheNamesMessage)
{
    // A case with a path expects the value to be stored there; one without expects the draft to
    // stay open as failed.
    struct Case {
        const char *name;
        const char *value;
        std::optional<const char *> path;  // none: fails
    };
    const Case cases[] = {
        {"title", "Harbour", "dc:title"},          // a known field's title in any case
        {"My Field! (2)", "x", "kvp:MyField2"},    // only letters, digits, "_" and "-" stay
        {"rock_n-roll", "y", "kvp:rock_n-roll"},
        {"1abc", "z", std::nullopt},
        {"_under", "z", std::nullopt},
        {"-dash", "z", std::nullopt},
        {"!!! ???", "z", std::nullopt},
        {"Colour", "   ", std::nullopt},           // blank value
    };
    InfoTab *tab = makeTab();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        choose(tab, QStringLiteral("My Own Field…"));
        // Fetched again for each case, because a successful one closes its card while a failed one
        // leaves it open.
        AddFieldCard *card = tab->addCard();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Add Your Own Field"));
        EXPECT_TRUE(shown(card->nameField()));
        EXPECT_EQ(card->valueField()->placeholderText(), QStringLiteral("Value"));
        typeInto(card->nameField(), QString::fromUtf8(c.name));
        // Pressed while the value has not been filled in. If Return committed from here, the form
        // would fail or close before the user reached the second field.
        QTest::keyClick(card->nameField(), Qt::Key_Return);
        EXPECT_TRUE(metadata->draft()) << "Return in the name does nothing";
        typeInto(card->valueField(), QString::fromUtf8(c.value));
        QTest::keyClick(card->valueField(), Qt::Key_Return);
        if (c.path) {
            EXPECT_FALSE(metadata->draft());
            EXPECT_EQ(stored(QString::fromLatin1(*c.path)), QString::fromUtf8(c.value));
        } else {
            ASSERT_TRUE(metadata->draft());
            EXPECT_TRUE(metadata->draft()->failed);
            // The name is kept as typed, not in its reduced form, so the user can correct it.
            EXPECT_EQ(metadata->draft()->name, QString::fromUtf8(c.name));
            EXPECT_EQ(card->failureLabel()->text(),
                      QStringLiteral("Names need to start with a letter A–Z, and the value can't be empty."));
            EXPECT_TRUE(shown(card->failureLabel()));
        }
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(tab->row(QStringLiteral("dc:title")));
    EXPECT_EQ(tab->rows(MetadataGroup::description).value(0), tab->row(QStringLiteral("dc:title")));
    // MyField2 and rock_n-roll. The entry named "title" went to the known field and is counted
    // under Description.
    EXPECT_EQ(tab->rows(MetadataGroup::custom).size(), 2);
}

TEST_F(InfoTabTest, LocationOnlyNeedsLocationDataAndAllMetadataStripsEverything)
{
    struct Case {
        const char *path;
        const char *value;
        bool location;
    };
    // The rule looks at the path and not at the section: an own field with GPS in its name counts
    // as location data, while a lower-case city does not.
    const Case cases[] = {
        {"photoshop:City", "Lyon", true},
        {"dc:title", "Sunset", false},
        {"exif:GPSLatitude", "45.76", true},
        {"kvp:MyGPSNote", "x", true},
        {"kvp:city", "x", false},  // exact case
    };
    InfoTab *tab = makeTab();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Replaces the whole value, so no field from an earlier case can keep the action enabled.
        metadata->setValue(withFields({{c.path, c.value}}));
        EXPECT_TRUE(tab->stripMenuButton()->isEnabled());
        EXPECT_EQ(tab->locationOnlyAction()->isEnabled(), c.location);
        EXPECT_TRUE(tab->allMetadataAction()->isEnabled());
    }
    metadata->setValue(withFields({{"photoshop:City", "Lyon"}, {"dc:title", "Sunset"}}));
    tab->locationOnlyAction()->trigger();
    EXPECT_FALSE(stored(QStringLiteral("photoshop:City")));
    EXPECT_EQ(stored(QStringLiteral("dc:title")), QStringLiteral("Sunset"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Strip Location"));
    // The city was the only location field, so a second strip would have nothing to do.
    EXPECT_FALSE(tab->locationOnlyAction()->isEnabled());
    tab->allMetadataAction()->trigger();
    // Stripping leaves no metadata at all, not an empty set of fields.
    EXPECT_FALSE(metadata->value());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Strip Metadata"));
    EXPECT_FALSE(tab->stripMenuButton()->isEnabled());
    // With the history emptied, canUndo tells whether the next call records a step.
    undo->removeAllActions();
    // Called directly because the menu button is disabled by now, which leaves the method itself
    // to ignore the request.
    tab->stripAll();  // nothing to strip
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(InfoTabTest, ARowCommitsOnReturnAndOnFocusLossAndFollowsUndo)
{
    metadata->setValue(withFields({{"dc:title", "Sunset"}, {"dc:rights", "Me"}}));
    InfoTab *tab = makeTab();
    MetadataRow *title = tab->row(QStringLiteral("dc:title"));
    MetadataRow *rights = tab->row(QStringLiteral("dc:rights"));
    ASSERT_TRUE(title && rights);

    typeInto(title->field(), QStringLiteral("Dawn"));
    // The pending edit holds the path and the new text side by side with the store, which keeps
    // the old value until the commit.
    ASSERT_TRUE(metadata->pendingEdit);
    EXPECT_EQ(*metadata->pendingEdit, (MetadataStore::PendingEdit{QStringLiteral("dc:title"), QStringLiteral("Dawn")}));
    EXPECT_EQ(stored(QStringLiteral("dc:title")), QStringLiteral("Sunset")) << "not yet";
    // Typing back the stored value leaves nothing pending.
    typeInto(title->field(), QStringLiteral("Sunset"));
    EXPECT_FALSE(metadata->pendingEdit);
    typeInto(title->field(), QStringLiteral("Dawn"));
    // Leaving the field commits, as Return does.
    rights->field()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(QStringLiteral("dc:title")), QStringLiteral("Dawn"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Metadata"));
    EXPECT_FALSE(metadata->pendingEdit);

    typeInto(rights->field(), QStringLiteral("You"));
    QTest::keyClick(rights->field(), Qt::Key_Return);
    EXPECT_EQ(stored(QStringLiteral("dc:rights")), QStringLiteral("You"));
    undo->undo();
    EXPECT_EQ(rights->field()->text(), QStringLiteral("Me"));
    undo->redo();
    // Return already finished the rights field, and leaving it finishes it a second time. That
    // second signal must not add a step.
    title->field()->setFocus();  // the second editingFinished of Return and focus loss
    QCoreApplication::processEvents();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Metadata"));
    EXPECT_FALSE(undo->canRedo()) << "nothing pending, nothing recorded";
    // The history should hold the title edit and then the rights edit. An extra empty step from
    // the focus change would use up this undo, and rights would still read "You".
    undo->undo();
    EXPECT_EQ(rights->field()->text(), QStringLiteral("Me"));
    undo->undo();
    EXPECT_EQ(title->field()->text(), QStringLiteral("Sunset"));
    undo->redo();
    EXPECT_EQ(title->field()->text(), QStringLiteral("Dawn"));
    // Undo and redo update the row in place; the pointers taken at the start would be of no use if
    // it were rebuilt.
    EXPECT_EQ(tab->row(QStringLiteral("dc:title")), title) << "the same row throughout";
}

TEST_F(InfoTabTest, OnlySpacesRemoveAFieldInARowAndARefusedValueShowsTheStoredOne)
{
    int beeps = 0;
    // Replaces the store's sound with a counter, so a refusal can be counted.
    metadata->beep = [&] { ++beeps; };
    metadata->setValue(withFields({{"dc:title", "Sunset"}, {"exif:GPSLatitude", "45.5"}}));
    InfoTab *tab = makeTab();
    MetadataRow *latitude = tab->row(QStringLiteral("exif:GPSLatitude"));
    ASSERT_TRUE(latitude);
    // Taken from the field and not written out, so the test does not depend on how 45.5 is
    // displayed.
    const QString before = latitude->field()->text();
    typeInto(latitude->field(), QStringLiteral("north-ish"));
    QTest::keyClick(latitude->field(), Qt::Key_Return);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(latitude->field()->text(), before) << "the stored value again";
    // The refused text is dropped, so losing the focus later does not try it and beep again.
    EXPECT_FALSE(metadata->pendingEdit);

    // A blank value in a row means removal, whereas in the add form it is an error.
    typeInto(tab->row(QStringLiteral("dc:title"))->field(), QStringLiteral("   "));
    QTest::keyClick(tab->row(QStringLiteral("dc:title"))->field(), Qt::Key_Return);
    EXPECT_FALSE(stored(QStringLiteral("dc:title")));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Remove Metadata"));
    // Deferred deletes are not delivered by processEvents, so they are sent here explicitly; the
    // null receiver means those of every object. Only then is the row sure to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tab->row(QStringLiteral("dc:title")));
}

TEST_F(InfoTabTest, TheMinusCoinRemovesAFieldForGoodEvenWithItsEditPending)
{
    metadata->setValue(withFields({{"dc:title", "Sunset"}, {"dc:rights", "Me"}}));
    InfoTab *tab = makeTab();
    MetadataRow *title = tab->row(QStringLiteral("dc:title"));
    typeInto(title->field(), QStringLiteral("Dawn"));
    ASSERT_TRUE(metadata->pendingEdit);
    // Removal has to discard the pending "Dawn" as well. If it stayed, the next commit would write
    // it and bring the title back.
    QTest::mouseClick(title->removeButton(), Qt::LeftButton);
    EXPECT_FALSE(stored(QStringLiteral("dc:title")));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Remove Metadata"));
    // The focus loss that follows and a later save find nothing to write back.
    tab->row(QStringLiteral("dc:rights"))->field()->setFocus();
    QCoreApplication::processEvents();
    // Commits directly, without any focus change, to show that nothing is left waiting for the
    // title.
    metadata->commitPendingEdit();
    EXPECT_FALSE(stored(QStringLiteral("dc:title")));
    EXPECT_EQ(stored(QStringLiteral("dc:rights")), QStringLiteral("Me")) << "another pending edit is left alone";
}

TEST_F(InfoTabTest, AFocusedRowSurvivesRedrawsAndItsTextChangesOnlyWithItsValue)
{
    metadata->setValue(withFields({{"dc:title", "Sunset"}, {"dc:rights", "Me"}}));
    InfoTab *tab = makeTab();
    MetadataRow *title = tab->row(QStringLiteral("dc:title"));
    MetadataRow *rights = tab->row(QStringLiteral("dc:rights"));
    // This committed edit gives the undo below a step that belongs to a different row.
    typeInto(rights->field(), QStringLiteral("You"));
    QTest::keyClick(rights->field(), Qt::Key_Return);
    typeInto(title->field(), QStringLiteral("Daw"));
    // Redraws: the draft, another field's undo, new facts.
    choose(tab, QStringLiteral("Credit"));
    // The title's text is still pending and not in the history, so undo reaches the rights edit
    // and must leave "Daw" alone.
    undo->undo();  // the rights edit
    metadata->setFacts({{QStringLiteral("Kind"), QStringLiteral("PNG")}});
    QCoreApplication::processEvents();
    // The same object, still focused, shows that the redraws updated the rows and did not rebuild
    // them.
    EXPECT_EQ(tab->row(QStringLiteral("dc:title")), title);
    EXPECT_TRUE(title->field()->hasFocus());
    EXPECT_EQ(title->field()->text(), QStringLiteral("Daw"));
    EXPECT_EQ(rights->field()->text(), QStringLiteral("Me"));
    // One more key checks that the cursor stayed at the end and that typing still reaches the
    // pending edit: "Daw" and "n" give "Dawn".
    QTest::keyClicks(title->field(), QStringLiteral("n"));
    EXPECT_EQ(metadata->pendingEdit->text, QStringLiteral("Dawn"));
}

TEST_F(InfoTabTest, TypingInTheFormKeepsTheCursorWhileTheFormIsStored)
{
    InfoTab *tab = makeTab();
    choose(tab, QStringLiteral("My Own Field…"));
    QLineEdit *name = tab->addCard()->nameField();
    typeInto(name, QStringLiteral("Mood"));
    // Between the two halves of "Mood", so "xy" gives "Moxyod" with the cursor at 4. Each key is
    // stored in the draft, whose change comes back to the form. If the form then set its text
    // again, the cursor would jump to the end after the x and the result would be "Moxody".
    name->setCursorPosition(2);
    QTest::keyClicks(name, QStringLiteral("xy"));
    EXPECT_EQ(name->text(), QStringLiteral("Moxyod"));
    EXPECT_EQ(name->cursorPosition(), 4);
    EXPECT_EQ(metadata->draft()->name, QStringLiteral("Moxyod"));
}

TEST_F(InfoTabTest, TheFourStepsUndoAndRedo)
{
    metadata->setValue(withFields({{"dc:title", "Sunset"}, {"photoshop:City", "Lyon"}, {"dc:rights", "Me"}}));
    InfoTab *tab = makeTab();
    const auto snapshot = [&] { return metadata->items(); };
    // Entry 0 is the state at the start, and entry n + 1 the state after step n. Four steps
    // therefore give five entries.
    QList<QList<MetadataItem>> states{snapshot()};
    typeInto(tab->row(QStringLiteral("dc:title"))->field(), QStringLiteral("Dawn"));
    QTest::keyClick(tab->row(QStringLiteral("dc:title"))->field(), Qt::Key_Return);
    states << snapshot();
    QTest::mouseClick(tab->row(QStringLiteral("dc:rights"))->removeButton(), Qt::LeftButton);
    states << snapshot();
    // The city goes here and leaves only the title, so the last strip still has something to
    // remove.
    tab->locationOnlyAction()->trigger();
    states << snapshot();
    tab->allMetadataAction()->trigger();
    states << snapshot();
    const QStringList names{"Edit Metadata", "Remove Metadata", "Strip Location", "Strip Metadata"};
    // Undoing step n must bring back entry n, the state before it, so the loop runs from 3 down to
    // 0.
    for (int step = 3; step >= 0; --step) {
        EXPECT_EQ(undo->undoActionName(), names[step]);
        undo->undo();
        EXPECT_EQ(snapshot(), states[step]) << names[step].toStdString();
    }
    // Redo runs forwards and lands on entry step + 1, the state just after that step.
    for (int step = 0; step < 4; ++step) {
        undo->redo();
        EXPECT_EQ(snapshot(), states[step + 1]) << names[step].toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(tab->noMetadataNote()));
}

TEST_F(InfoTabTest, TheSwitchWritesTheSharedSettingAndEveryTabFollowsIt)
{
    InfoTab *tab = makeTab();
    MetadataStore otherStore;
    // Has a metadata store of its own and shares only the settings, so a change can reach it by no
    // other route here.
    InfoTab other(otherStore, *settings);
    EXPECT_FALSE(tab->stripOnSaveBox()->isChecked());
    // Aimed near the left edge, because QCheckBox reacts to its indicator and label and not to the
    // empty space beside them.
    QTest::mouseClick(tab->stripOnSaveBox(), Qt::LeftButton, {}, QPoint(8, tab->stripOnSaveBox()->height() / 2));
    EXPECT_TRUE(settings->stripOnSave());
    // Reads the stored key itself, so the check does not rest on what the settings object
    // remembers.
    EXPECT_EQ(storedBool(*store, "LMStripOnSave"), true);
    EXPECT_TRUE(other.stripOnSaveBox()->isChecked());
    // The other direction: a change made in code has to reach the box too.
    settings->setStripOnSave(false);
    EXPECT_FALSE(tab->stripOnSaveBox()->isChecked());
}

TEST_F(InfoTabTest, AValueThatCannotBeEditedIsCutAfterFourLines)
{
    ClippedTextLabel label(4);
    // A fixed point size and width keep the wrapping predictable enough: 20 repeats of 26
    // characters make 520, far more than four lines of 160 pixels can hold.
    label.setFont(QFont(label.font().family(), 10));
    label.setFullText(QString(QStringLiteral("a long value that goes on ")).repeated(20));
    // The height has room for more than four lines, so the cut comes from the limit given to the
    // constructor and not from lack of space.
    label.resize(160, 200);
    label.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(label.shownLines(), 4);
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("…")));
    // The tooltip is where the reader can still find the whole value.
    EXPECT_EQ(label.toolTip(), label.fullText());
    // A short text afterwards must lose the ellipsis and the old line count.
    label.setFullText(QStringLiteral("short"));
    EXPECT_EQ(label.text(), QStringLiteral("short"));
    EXPECT_EQ(label.shownLines(), 1);
}

} // namespace
