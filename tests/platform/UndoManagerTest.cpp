/*
 * Drives the undo manager through scripts and compares its notifications, menu state and the
 * values it restores. Counter registers the inverse of each change, so running a step while
 * undoing fills the redo side, and the other way round; Recorder turns the signals into a log. A
 * step made outside an explicit group stays open at first, so that a name, mark or cost can still
 * be attached. Its "done" comes when it closes: at closeOpenStep(), at the next turn of the event
 * loop, or before a following undo announces itself.
 */
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

// Readable failure messages for the names and logs compared below.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A document-like value whose every change registers its own inverse, the way the canvas model
// and the metadata store do: undo re-registers (becoming the redo step) and so does redo.
class Counter : public QObject {
public:
    Counter(UndoManager *undo, QString tag) : m_undo(undo), m_tag(std::move(tag)) {}

    void set(int value, const QString &name, bool discardable = false)
    {
        // Read before the assignment, since the inverse has to restore it: set(3) over a value of
        // 1 registers set(1), and running that registers set(3) again.
        const int old = m_value;
        m_value = value;
        // The lambda holds a raw this. Passing the object as the target is what lets the manager
        // drop the step when the object is destroyed or its actions are removed.
        m_undo->registerUndo(this, [this, old, name, discardable] { set(old, name, discardable); });
        if (discardable)
            m_undo->setActionIsDiscardable(true);
        // Mark and name follow the registration because they attach to the step it has just
        // opened.
        m_undo->setActionName(name);
    }
    int value() const { return m_value; }

private:
    UndoManager *m_undo;
    QString m_tag;
    int m_value = 0;
};

// Every notification, in order: "done", "done*" (discardable), "undone", "redone", "will-undo" …
struct Recorder {
    QStringList log;

    // The connected lambdas keep this Recorder's address, so it must stay where it is for as long
    // as the manager can emit.
    explicit Recorder(UndoManager &undo)
    {
        // The outer lambda fixes the label and returns the slot, which takes the signal's flag:
        // changeDone(true) logs "done*".
        auto flagged = [this](const char *what) {
            return [this, what](bool discardable) {
                log << QString::fromLatin1(what) + (discardable ? QStringLiteral("*") : QString());
            };
        };
        auto plain = [this](const char *what) { return [this, what] { log << QString::fromLatin1(what); }; };
        QObject::connect(&undo, &UndoManager::changeDone, flagged("done"));
        QObject::connect(&undo, &UndoManager::changeUndone, flagged("undone"));
        QObject::connect(&undo, &UndoManager::changeRedone, flagged("redone"));
        QObject::connect(&undo, &UndoManager::willUndo, plain("will-undo"));
        QObject::connect(&undo, &UndoManager::willRedo, plain("will-redo"));
        QObject::connect(&undo, &UndoManager::didUndo, plain("did-undo"));
        QObject::connect(&undo, &UndoManager::didRedo, plain("did-redo"));
    }
};

// The manager is declared first, so it is built before the counters and the recorder that use it
// and destroyed after them.
struct Fixture {
    UndoManager undo;
    Counter a{&undo, QStringLiteral("a")};
    Counter b{&undo, QStringLiteral("b")};
    Recorder recorder{undo};
    // Sixty levels make the 61-step script below lose exactly one step.
    Fixture() { undo.setLevelsOfUndo(60); }
};

// Joins without a trailing space, so repeat("done", 2) is "done done" and longer expectations are
// put together with single spaces.
QString repeat(const QString &item, int times)
{
    QStringList list;
    for (int i = 0; i < times; ++i)
        list << item;
    return list.join(QLatin1Char(' '));
}

// The mark goes on the middle word alone: undoCycle("*") gives "will-undo undone* did-undo".
QString undoCycle(const char *flag = "")
{
    return QStringLiteral("will-undo undone%1 did-undo").arg(QLatin1String(flag));
}
QString redoCycle(const char *flag = "")
{
    return QStringLiteral("will-redo redone%1 did-redo").arg(QLatin1String(flag));
}

// One row of the table: a script to run on a new Fixture and the state expected once its last step
// has been closed.
struct Case {
    const char *name;
    std::function<void(Fixture &)> script;
    QString log;     // the notifications, space-separated
    int a;           // final value of a
    int b;           // final value of b
    QString undoTitle;
    QString redoTitle;
    bool canUndo;
    bool canRedo;
};

// Three registrations, one of them in a nested group, must end up as one step with one "done". The
// setActionName() after the inner group replaces the "Brush" that the counters set.
void group(Fixture &f)
{
    f.undo.beginUndoGrouping();
    f.a.set(1, "Brush");
    f.b.set(2, "Brush");
    f.undo.beginUndoGrouping();
    // A second change to a, which shows the order of undoing. Newest first takes a from 3 to 1 and
    // then to 0; oldest first would leave it at 1.
    f.a.set(3, "Brush");
    f.undo.endUndoGrouping();
    f.undo.setActionName("Paste Style");
    f.undo.endUndoGrouping();
}

} // namespace

TEST(UndoManager, SequencesGiveTheirNotifications)
{
    const Case cases[] = {
        {"register", [](Fixture &f) { f.a.set(1, "Brush"); },
         "done", 1, 0, "Undo Brush", "Redo", true, false},
        {"undo", [](Fixture &f) { f.a.set(1, "Brush"); f.undo.undo(); },
         "done " + undoCycle(), 0, 0, "Undo", "Redo Brush", false, true},
        {"redo", [](Fixture &f) { f.a.set(1, "Brush"); f.undo.undo(); f.undo.redo(); },
         "done " + undoCycle() + " " + redoCycle(), 1, 0, "Undo Brush", "Redo", true, false},
        {"discardable through undo and redo",
         [](Fixture &f) { f.a.set(1, "Select All", true); f.undo.undo(); f.undo.redo(); },
         "done* " + undoCycle("*") + " " + redoCycle("*"), 1, 0, "Undo Select All", "Redo", true, false},
        {"discardable between ordinary steps",
         [](Fixture &f) {
             f.a.set(1, "Fill");
             f.a.set(2, "Select", true);
             f.a.set(3, "Fill");
             // The two undos take a from 3 to 2 and from 2 to 1. The second one reverses the
             // marked step, so its notification alone carries the star.
             f.undo.undo();
             f.undo.undo();
         },
         "done done* done " + undoCycle() + " " + undoCycle("*"), 1, 0, "Undo Fill", "Redo Select", true, true},
        {"nothing to undo or redo", [](Fixture &f) { f.undo.undo(); f.undo.redo(); },
         "", 0, 0, "Undo", "Redo", false, false},
        {"61st step drops the oldest",
         [](Fixture &f) {
             for (int i = 1; i <= 61; ++i)
                 f.a.set(i, "Brush");
             // The dropped step is the one from 0 to 1, so sixty undos end at 1 rather than 0. The
             // 61st call finds nothing and logs nothing, not even "will-undo".
             for (int i = 0; i < 61; ++i)
                 f.undo.undo();
         },
         repeat("done", 61) + " " + repeat(undoCycle(), 60), 1, 0, "Undo", "Redo Brush", false, true},
        {"fresh registration clears redo",
         [](Fixture &f) {
             f.a.set(1, "Brush");
             f.a.set(2, "Brush");
             f.undo.undo();
             // a has gone 1, 2 and back to 1. This new change throws away the redo step to 2, so
             // the redo() after it is silent and a stays at 1.
             f.b.set(5, "Text");
             f.undo.redo();
         },
         "done done " + undoCycle() + " done", 1, 5, "Undo Text", "Redo", true, false},
        {"registration while redoing keeps the rest of redo",
         [](Fixture &f) {
             f.a.set(1, "Brush");
             f.a.set(2, "Line");
             f.undo.undo();
             f.undo.undo();
             // Redoing Brush registers its inverse through the same call that cleared the redo
             // side in the case above. Here it must not, or Line could no longer be redone.
             f.undo.redo();
         },
         "done done " + undoCycle() + " " + undoCycle() + " " + redoCycle(), 1, 0, "Undo Brush",
         "Redo Line", true, true},
        {"clearing all",
         [](Fixture &f) {
             f.a.set(1, "Brush");
             f.a.set(2, "Brush");
             f.undo.undo();
             // Clearing runs no handlers, so a keeps the 1 that the undo left. With both sides
             // empty the two calls after it log nothing.
             f.undo.removeAllActions();
             f.undo.undo();
             f.undo.redo();
         },
         "done done " + undoCycle(), 1, 0, "Undo", "Redo", false, false},
        {"removing one target's steps",
         [](Fixture &f) {
             f.a.set(1, "Brush");
             f.b.set(7, "Text");
             f.a.set(2, "Brush");
             // Drops a's steps from above and below b's without running them, so a keeps 2. The
             // first undo then takes b from 7 to 0 and the second has nothing left.
             f.undo.removeAllActions(&f.a);
             f.undo.undo();
             f.undo.undo();
         },
         "done done done " + undoCycle(), 2, 0, "Undo", "Redo Text", false, true},
        {"explicit group is one step",
         [](Fixture &f) { group(f); },
         "done", 3, 2, "Undo Paste Style", "Redo", true, false},
        {"undoing a group undoes all of it (its handlers name the redo step)",
         [](Fixture &f) { group(f); f.undo.undo(); },
         "done " + undoCycle(), 0, 0, "Undo", "Redo Brush", false, true},
        {"empty group leaves no step",
         [](Fixture &f) {
             f.undo.beginUndoGrouping();
             f.undo.endUndoGrouping();
         },
         "", 0, 0, "Undo", "Redo", false, false},
        {"unnamed step",
         [](Fixture &f) { f.undo.registerUndo(&f.a, [] {}); },
         "done", 0, 0, "Undo", "Redo", true, false},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.script(f);
        // A script may end with its last step still open; closing it here brings the missing
        // "done" into the log before the comparison.
        f.undo.closeOpenStep();
        EXPECT_EQ(f.recorder.log.join(QLatin1Char(' ')), c.log);
        EXPECT_EQ(f.a.value(), c.a);
        EXPECT_EQ(f.b.value(), c.b);
        EXPECT_EQ(f.undo.undoMenuItemTitle(), c.undoTitle);
        EXPECT_EQ(f.undo.redoMenuItemTitle(), c.redoTitle);
        EXPECT_EQ(f.undo.canUndo(), c.canUndo);
        EXPECT_EQ(f.undo.canRedo(), c.canRedo);
        EXPECT_FALSE(f.undo.isUndoing());
        EXPECT_FALSE(f.undo.isRedoing());
    }
}

TEST(UndoManager, RedoStepInheritsNameAndDiscardableMark)
{
    // The handler registers its inverse without naming or marking it.
    Fixture f;
    // Declared apart from its body so that the lambda can refer to itself and register itself
    // again.
    std::function<void()> toggle;
    int value = 0;
    toggle = [&] {
        value = 1 - value;
        f.undo.registerUndo(&f.a, toggle);
    };
    // Stands for a change from 0 to 1 that has already happened, so undo must give 0 and redo 1.
    value = 1;
    f.undo.registerUndo(&f.a, toggle);
    f.undo.setActionIsDiscardable(true);
    f.undo.setActionName("Deselect");

    f.undo.undo();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(f.undo.redoActionName(), "Deselect");
    f.undo.redo();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(f.undo.undoActionName(), "Deselect");
    // One more pass, to show that the mark also survives the way back from redo to undo.
    f.undo.undo();
    EXPECT_EQ(f.recorder.log.join(' '),
              "done* " + undoCycle("*") + " " + redoCycle("*") + " " + undoCycle("*"));
}

TEST(UndoManager, LoneStepClosesAtTheNextEventLoopTurn)
{
    Fixture f;
    f.a.set(1, "Select", true);
    EXPECT_TRUE(f.recorder.log.isEmpty());  // still open for its name and mark
    EXPECT_TRUE(f.undo.canUndo());
    // Gives the event loop the turn in which the open step is closed.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.recorder.log, QStringList{"done*"});
    // The step has closed already, so this must not announce it a second time.
    f.undo.closeOpenStep();
    EXPECT_EQ(f.recorder.log, QStringList{"done*"});
}

TEST(UndoManager, DestroyedTargetTakesItsStepsAlong)
{
    Fixture f;
    auto doomed = std::make_unique<Counter>(&f.undo, QStringLiteral("doomed"));
    f.a.set(1, "Brush");
    doomed->set(4, "Text");
    doomed->set(5, "Text");
    f.undo.undo();  // doomed back to 4: its redo step is held too
    ASSERT_TRUE(f.undo.canRedo());
    // Steps that captured this object's address sit on both sides now. Running one after this
    // point would use a deleted object, so they have to go with it.
    doomed.reset();
    EXPECT_FALSE(f.undo.canRedo());
    // The step from 0 to 4 was still on the undo side above Brush; with it gone, Brush is next.
    EXPECT_EQ(f.undo.undoMenuItemTitle(), "Undo Brush");
    f.undo.undo();
    EXPECT_EQ(f.a.value(), 0);
    EXPECT_FALSE(f.undo.canUndo());
}

TEST(UndoManager, HandlersMayCallBackReentrantly)
{
    Fixture f;
    f.b.set(9, "Text");
    f.a.set(1, "Brush");
    bool undoInsideWasRefused = false;
    // A step whose handler tries to undo again and removes b's history while running.
    f.undo.registerUndo(&f.a, [&] {
        EXPECT_TRUE(f.undo.isUndoing());
        // Had this call gone through, it would have undone Brush and set a to 0. The value 1 read
        // below shows that it did nothing.
        f.undo.undo();
        undoInsideWasRefused = f.a.value() == 1;
        // Changes the undo history in the middle of an undo; b's step lies at the bottom, beneath
        // Brush.
        f.undo.removeAllActions(&f.b);
    });
    f.undo.setActionName("Odd");
    f.undo.undo();
    EXPECT_TRUE(undoInsideWasRefused);
    EXPECT_FALSE(f.undo.canRedo());  // the handler registered nothing
    EXPECT_EQ(f.undo.undoActionName(), "Brush");
    f.undo.undo();
    EXPECT_FALSE(f.undo.canUndo());  // b's step went with removeAllActions(&b)
    EXPECT_EQ(f.b.value(), 9);
}

TEST(UndoManager, WillUndoObserverRunsBeforeTheStepIsChosen)
{
    // An observer that puts something down (its own step) gets that step undone first, the way a
    // pending edit is committed before an undo proceeds.
    Fixture f;
    f.a.set(1, "Brush");
    bool committed = false;
    QObject::connect(&f.undo, &UndoManager::willUndo, [&] {
        // The set() below registers a step while willUndo is being emitted. The flag limits the
        // observer to one such step, however often the signal comes.
        if (!committed) {
            committed = true;
            f.b.set(3, "Drop Selection");
        }
    });
    f.undo.undo();
    // The observer's step was the one taken back: b went from 0 to 3 and to 0 again, while Brush
    // is still waiting to be undone.
    EXPECT_EQ(f.b.value(), 0);
    EXPECT_EQ(f.a.value(), 1);
    EXPECT_EQ(f.undo.redoActionName(), "Drop Selection");
    EXPECT_EQ(f.undo.undoActionName(), "Brush");
}

TEST(UndoManager, LoweringTheLevelLimitDropsOldestStepsFirst)
{
    Fixture f;
    // With 0 in place of the fixture's 60 the steps pile up, which gives the lower limit something
    // to cut.
    f.undo.setLevelsOfUndo(0);
    for (int i = 1; i <= 5; ++i)
        f.a.set(i, QString::number(i));
    // Keeps the steps named 4 and 5. Undoing both takes a from 5 to 4 and then to 3, where the
    // history ends.
    f.undo.setLevelsOfUndo(2);
    EXPECT_EQ(f.undo.undoActionName(), "5");
    f.undo.undo();
    f.undo.undo();
    EXPECT_FALSE(f.undo.canUndo());
    EXPECT_EQ(f.a.value(), 3);
}

// Steps carry what they hold; past the limit the oldest go first, and the step just made stays
// even when it alone is over the limit.
TEST(UndoManager, TheCostLimitDropsTheOldestStepsButNeverTheNewest)
{
    UndoManager undo;
    QObject target;
    undo.setCostLimit(100);
    std::vector<int> undone;
    // Makes one closed step. Name and cost belong to the open step, so both are set between
    // registering and closing.
    auto step = [&](int n, qint64 cost) {
        undo.registerUndo(&target, [&undone, n] { undone.push_back(n); });
        undo.setActionName(QString::number(n));
        undo.setActionCost(cost);
        undo.closeOpenStep();
    };
    step(1, 40);
    step(2, 40);
    EXPECT_EQ(undo.totalCost(), 80);
    step(3, 40);  // 120: the first goes
    EXPECT_EQ(undo.totalCost(), 80);
    step(4, 150);  // alone over the limit: it stays, everything older goes
    EXPECT_EQ(undo.totalCost(), 150);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("4"));
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    // The dropped steps are discarded without being run, so their numbers never reach the list.
    EXPECT_EQ(undone, std::vector<int>{4});
    // Lifting the limit keeps everything from then on.
    undo.setCostLimit(0);
    for (int n = 5; n < 10; ++n)
        step(n, 1000);
    // Five steps of 1000 each; the 150 of the step undone above no longer counts.
    EXPECT_EQ(undo.totalCost(), 5000);
}
