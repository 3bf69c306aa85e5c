#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

// The undo history of one document (or of the photo-editing extension): a list of undo steps and
// a list of redo steps, each step a group of handlers registered against a target object.
//
// How a step is built:
// - A registration outside an explicit group opens a step of its own. That step stays open for
//   setActionName / setActionIsDiscardable until the next registration, grouping, undo, redo,
//   removal, closeOpenStep() or the next turn of the event loop, whichever comes first; closing
//   it emits changeDone(discardable). So "register, mark discardable, name" reports correctly.
// - beginUndoGrouping / endUndoGrouping (nestable) make all registrations in between one step;
//   the outermost end closes it and emits changeDone. An empty group leaves no step.
// - Registration outside undo and redo clears the redo list.
// - undo() runs the top step's handlers, newest first. Whatever they register forms the redo step,
//   which starts with the undone step's action name and discardable mark; redo() is symmetric and
//   its handlers' registrations form an undo step again without touching the redo list.
// - With a level limit (0 is unlimited; documents use 60) the oldest step is dropped past it.
// - Steps hold their targets weakly: a destroyed target takes its handlers with it, and a step
//   with none left disappears.
// - Each step may carry a cost, the bytes it holds (setActionCost). Past the cost limit (by
//   default a quarter of physical memory; 0 is unlimited) the oldest steps are dropped, undo
//   steps first, then the farthest redo steps; the step just made is never dropped.
//
// Main thread only. Handlers may register, name, group and remove re-entrantly; undo() and redo()
// called from inside a handler (or with an explicit group open) do nothing.
class UndoManager : public QObject {
    Q_OBJECT

public:
    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    void registerUndo(QObject *target, std::function<void()> handler);
    // Both apply to the step being built: the open group, the step a handler is registering into,
    // or else the most recent step.
    void setActionName(const QString &name);
    void setActionIsDiscardable(bool discardable);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_groupingLevel; }

    void setLevelsOfUndo(int levels);
    int levelsOfUndo() const { return m_levels; }

    // Adds to the cost of the step being built (as setActionName chooses it).
    void setActionCost(qint64 bytes);
    void setCostLimit(qint64 bytes);
    qint64 costLimit() const { return m_costLimit; }
    // What the undo and redo steps hold together.
    qint64 totalCost() const;

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return m_mode == Mode::undoing; }
    bool isRedoing() const { return m_mode == Mode::redoing; }

    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo Brush", or "Undo" for an unnamed step or none; likewise "Redo …".
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    void removeAllActions();
    void removeAllActions(QObject *target);

    // Closes the step opened by a lone registration now rather than at the next event-loop turn,
    // so that its changeDone arrives before, say, a save resets the document's change count.
    void closeOpenStep();

Q_SIGNALS:
    void willUndo();
    void willRedo();
    void didUndo();
    void didRedo();
    // The notifications a document counts its edits by; discardable ones never mark it edited.
    void changeDone(bool discardable);
    void changeUndone(bool discardable);
    void changeRedone(bool discardable);
    // Anything a menu shows may have changed: can-undo, can-redo or an action name.
    void stateChanged();

private:
    struct Action {
        QPointer<QObject> target;
        const QObject *key = nullptr;  // identity for removal, valid even while the target dies
        std::function<void()> handler;
    };
    struct Step {
        QString name;
        bool discardable = false;
        std::vector<Action> actions;
        qint64 cost = 0;
    };
    enum class Mode { normal, undoing, redoing };

    void run(bool undoing);
    void push(std::vector<Step> &list, Step step);
    void trim(std::vector<Step> &list);
    // Drops the oldest steps while the history holds more than the cost limit, never the newest
    // step of `keepNewestOf` (the list a step was just added to).
    bool enforceCostLimit(const std::vector<Step> *keepNewestOf);
    Step *stepBeingBuilt();
    void watch(QObject *target);
    void targetDestroyed(QObject *object);
    // Drops the handlers matching the predicate from every list and from the step in flight.
    template <typename Pred>
    bool dropActions(Pred pred);
    void scheduleClose();

    std::vector<Step> m_undo;  // oldest first
    std::vector<Step> m_redo;  // farthest redo first
    Step m_group;              // the explicit group being built in normal mode
    Step m_collect;            // what handlers register while undoing or redoing
    Step m_running;            // the step whose handlers are running
    int m_groupingLevel = 0;
    int m_levels = 0;
    qint64 m_costLimit = 0;
    Mode m_mode = Mode::normal;
    bool m_openStep = false;       // the top undo step came from a lone registration, not yet closed
    bool m_closeScheduled = false;
};
