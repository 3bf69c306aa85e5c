/*
 * Keeps undo and redo steps in two lists, newest at the back, and moves work between them by
 * running handlers. A registration lands in m_collect while a step runs, in m_group inside an
 * explicit group, and otherwise in a new step on m_undo. A running step is held in m_running,
 * outside both lists, and what its handlers registered is pushed onto the opposite list
 * afterwards. Signals can re-enter the manager or delete it, so the order of state changes around
 * them matters.
 */
#include "platform/UndoManager.h"

#include "platform/MemoryBudget.h"

#include <QDebug>

#include <algorithm>
#include <utility>

UndoManager::UndoManager(QObject *parent)
    : QObject(parent), m_costLimit(MemoryBudget::physicalBytes() / 4)
{
}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(QObject *target, std::function<void()> handler)
{
    if (!target || !handler) {
        return;
    }
    watch(target);
    Action action{target, target, std::move(handler)};

    if (m_mode != Mode::normal) {
        m_collect.actions.push_back(std::move(action));
        return;
    }
    if (m_groupingLevel > 0) {
        const bool hadRedo = !m_redo.empty();
        m_redo.clear();
        m_group.actions.push_back(std::move(action));
        if (hadRedo)
            Q_EMIT stateChanged();
        return;
    }

    // The previous step must be closed before the new one is pushed, because closeOpenStep reads
    // the discardable mark from the back of m_undo.
    closeOpenStep();
    m_redo.clear();
    Step step;
    step.actions.push_back(std::move(action));
    push(m_undo, std::move(step));
    m_openStep = true;
    scheduleClose();
    Q_EMIT stateChanged();
}

// The mode is tested first, so a group opened by a running handler still builds into m_collect.
// The pointer goes stale once the lists change.
UndoManager::Step *UndoManager::stepBeingBuilt()
{
    if (m_mode != Mode::normal)
        return &m_collect;
    if (m_groupingLevel > 0)
        return &m_group;
    if (!m_undo.empty())
        return &m_undo.back();
    return nullptr;
}

void UndoManager::setActionName(const QString &name)
{
    Step *step = stepBeingBuilt();
    if (!step || step->name == name)
        return;
    step->name = name;
    // Steps still being collected are not yet visible in the menu titles, so renaming them needs
    // no signal.
    if (step != &m_collect && step != &m_group)
        Q_EMIT stateChanged();
}

void UndoManager::setActionIsDiscardable(bool discardable)
{
    if (Step *step = stepBeingBuilt())
        step->discardable = discardable;
}

void UndoManager::beginUndoGrouping()
{
    // Inside a handler only the level is counted: m_collect already gathers everything into one
    // step.
    if (m_mode == Mode::normal && m_groupingLevel == 0) {
        closeOpenStep();
        m_group = Step{};
    }
    ++m_groupingLevel;
}

void UndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0) {
        return;
    }
    --m_groupingLevel;
    if (m_mode != Mode::normal || m_groupingLevel > 0)
        return;
    // m_group is emptied before the signals go out, so a receiver can begin a new group at once.
    Step group = std::exchange(m_group, Step{});
    if (group.actions.empty())
        return;
    // Read now, since the push moves the group away and may be followed by other changes.
    const bool discardable = group.discardable;
    push(m_undo, std::move(group));
    QPointer<UndoManager> self(this);
    Q_EMIT changeDone(discardable);
    if (self)
        Q_EMIT stateChanged();
}

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levels = std::max(0, levels);
    const size_t before = m_undo.size() + m_redo.size();
    trim(m_undo);
    trim(m_redo);
    if (m_undo.size() + m_redo.size() != before)
        Q_EMIT stateChanged();
}

void UndoManager::push(std::vector<Step> &list, Step step)
{
    list.push_back(std::move(step));
    trim(list);
    enforceCostLimit(&list);
}

// Costs add up over several calls for the same step; zero and negative amounts are ignored.
void UndoManager::setActionCost(qint64 bytes)
{
    Step *step = stepBeingBuilt();
    if (!step || bytes <= 0)
        return;
    step->cost += bytes;
    // A step still being collected is checked when it is pushed.
    if (step != &m_collect && step != &m_group && enforceCostLimit(&m_undo))
        Q_EMIT stateChanged();
}

void UndoManager::setCostLimit(qint64 bytes)
{
    m_costLimit = std::max<qint64>(0, bytes);
    if (enforceCostLimit(&m_undo))
        Q_EMIT stateChanged();
}

qint64 UndoManager::totalCost() const
{
    qint64 total = 0;
    for (const auto *list : {&m_undo, &m_redo})
        for (const Step &step : *list)
            total += step.cost;
    return total;
}

// With a limit of 100 and undo costs of 40, 50 and 30, the total of 120 exceeds the limit;
// dropping the 40 leaves 80 and the loop stops. Returns whether anything was dropped, so that
// callers know to emit stateChanged.
bool UndoManager::enforceCostLimit(const std::vector<Step> *keepNewestOf)
{
    if (m_costLimit <= 0)
        return false;
    qint64 total = totalCost();
    bool dropped = false;
    // The oldest undo steps go first, then the redo steps farthest away.
    for (std::vector<Step> *list : {&m_undo, &m_redo}) {
        // The list just added to keeps its last step even when that step alone exceeds the limit;
        // the other list may be emptied.
        while (total > m_costLimit && list->size() > (list == keepNewestOf ? 1u : 0u)) {
            total -= list->front().cost;
            list->erase(list->begin());
            dropped = true;
        }
    }
    return dropped;
}

// With 60 levels and 61 steps, the first one is erased. Undo and redo are each held to the limit
// separately.
void UndoManager::trim(std::vector<Step> &list)
{
    // Front is the oldest; the open step is always at the back, so it is never the one dropped.
    if (m_levels > 0 && list.size() > size_t(m_levels))
        list.erase(list.begin(), list.begin() + std::ptrdiff_t(list.size() - size_t(m_levels)));
}

void UndoManager::undo()
{
    run(true);
}

void UndoManager::redo()
{
    run(false);
}

// Takes the newest step off one list, runs its handlers and pushes what they registered onto the
// other. The mode stays undoing or redoing while handlers run, which routes registrations to
// m_collect and makes nested calls return early.
void UndoManager::run(bool undoing)
{
    if (m_mode != Mode::normal || m_groupingLevel > 0) {
        return;
    }
    if (undoing ? m_undo.empty() : m_redo.empty())
        return;

    closeOpenStep();
    QPointer<UndoManager> self(this);
    if (undoing)
        Q_EMIT willUndo();
    else
        Q_EMIT willRedo();
    // Observers of the will-notifications may have registered, grouped or removed steps.
    if (!self || m_mode != Mode::normal || m_groupingLevel > 0)
        return;
    // A receiver of the will-signal may have registered a step, which is then the newest and gets
    // undone; it must report changeDone first.
    closeOpenStep();
    std::vector<Step> &from = undoing ? m_undo : m_redo;
    if (from.empty())
        return;

    m_running = std::move(from.back());
    from.pop_back();
    // The cost is left at zero: the handlers' new registrations hold their own data and report it
    // through setActionCost.
    m_collect = Step{m_running.name, m_running.discardable, {}};
    m_mode = undoing ? Mode::undoing : Mode::redoing;

    // By index and with the handler moved out first: a handler may remove actions (which only
    // empties handlers of m_running) or register new ones (which go to m_collect).
    for (size_t i = m_running.actions.size(); i-- > 0;) {
        if (i >= m_running.actions.size())
            continue;
        Action &action = m_running.actions[i];
        if (!action.target || !action.handler)
            continue;
        std::function<void()> handler = std::exchange(action.handler, nullptr);
        handler();
        // The handler may have deleted the manager, after which no member may be touched.
        if (!self)
            return;
    }

    // Back to normal before the push and the signals, so receivers can register or undo again.
    m_mode = Mode::normal;
    // A group left open by a handler would otherwise block later undo and redo calls.
    if (m_groupingLevel != 0) {
        m_groupingLevel = 0;
    }
    const bool discardable = m_running.discardable;
    m_running = Step{};
    Step made = std::exchange(m_collect, Step{});
    // Handlers that registered nothing leave no opposite step, so the change cannot be redone or
    // undone back.
    if (!made.actions.empty())
        push(undoing ? m_redo : m_undo, std::move(made));

    // A receiver may delete the manager (closing the document), so check before each signal.
    if (undoing)
        Q_EMIT changeUndone(discardable);
    else
        Q_EMIT changeRedone(discardable);
    if (!self)
        return;
    if (undoing)
        Q_EMIT didUndo();
    else
        Q_EMIT didRedo();
    if (self)
        Q_EMIT stateChanged();
}

bool UndoManager::canUndo() const
{
    return !m_undo.empty();
}

bool UndoManager::canRedo() const
{
    return !m_redo.empty();
}

QString UndoManager::undoActionName() const
{
    return m_undo.empty() ? QString() : m_undo.back().name;
}

QString UndoManager::redoActionName() const
{
    return m_redo.empty() ? QString() : m_redo.back().name;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + name;
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + name;
}

// Steps left without actions are erased from the two lists, and their cost goes with them. m_group
// and m_collect stay, even when empty, because they are still being built.
template <typename Pred>
bool UndoManager::dropActions(Pred pred)
{
    bool changed = false;
    auto dropFrom = [&](Step &step) {
        const auto removed = std::erase_if(step.actions, pred);
        changed = changed || removed > 0;
    };
    for (std::vector<Step> *list : {&m_undo, &m_redo}) {
        for (Step &step : *list)
            dropFrom(step);
        std::erase_if(*list, [](const Step &step) { return step.actions.empty(); });
    }
    dropFrom(m_group);
    dropFrom(m_collect);
    // The running step is walked by index, so its entries are emptied rather than erased.
    for (Action &action : m_running.actions) {
        if (action.handler && pred(action)) {
            action.handler = nullptr;
            changed = true;
        }
    }
    return changed;
}

void UndoManager::removeAllActions()
{
    // Closing first lets changeDone go out for the open step while its discardable mark can still
    // be read.
    closeOpenStep();
    const bool hadAny = !m_undo.empty() || !m_redo.empty();
    m_undo.clear();
    m_redo.clear();
    m_group.actions.clear();
    m_collect.actions.clear();
    for (Action &action : m_running.actions)
        action.handler = nullptr;
    if (hadAny)
        Q_EMIT stateChanged();
}

void UndoManager::removeAllActions(QObject *target)
{
    if (!target)
        return;
    closeOpenStep();
    if (dropActions([target](const Action &action) { return action.key == target; }))
        Q_EMIT stateChanged();
}

void UndoManager::watch(QObject *target)
{
    // The unique connection keeps one link per target however many handlers it registers, so its
    // destruction is handled once.
    connect(target, &QObject::destroyed, this, &UndoManager::targetDestroyed, Qt::UniqueConnection);
}

void UndoManager::targetDestroyed(QObject *object)
{
    closeOpenStep();
    // A widget announces its destruction before its weak pointers clear, so match by identity too.
    if (dropActions([object](const Action &action) { return action.key == object || !action.target; }))
        Q_EMIT stateChanged();
}

// One queued call serves the whole event-loop turn: with three registrations in a row, the first
// two steps are closed by their successors and the call closes the third.
void UndoManager::scheduleClose()
{
    if (m_closeScheduled)
        return;
    m_closeScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closeScheduled = false;
            closeOpenStep();
        },
        Qt::QueuedConnection);
}

void UndoManager::closeOpenStep()
{
    if (!m_openStep)
        return;
    // Cleared before the signal, so a receiver that registers or closes again does not report the
    // same step twice.
    m_openStep = false;
    const bool discardable = !m_undo.empty() && m_undo.back().discardable;
    Q_EMIT changeDone(discardable);
}
