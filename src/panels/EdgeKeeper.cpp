/*
 * Decides tick by tick whether the pointer has left an edge panel for long enough to close it. The
 * distance comes from beyond, while the armed flag, rest point and count carry over between ticks.
 */
#include "panels/EdgeKeeper.h"

#include <QLineF>

namespace {

constexpr double leaveDistance = 10;
constexpr double restDistance = 40;
constexpr int ticksToLeave = 3;

} // namespace

double EdgeKeeper::beyond(const QRectF &panel, QPointF pointer) const
{
    switch (edge) {
    case Edge::trailing:
        // With the panel's left side at 900, a pointer at 880 gives 20 and one at 950 gives -50.
        return panel.left() - pointer.x();
    case Edge::top:
        return pointer.y() - panel.bottom();
    case Edge::leading:
        break;
    }
    return pointer.x() - panel.right();
}

EdgeKeeper::Outcome EdgeKeeper::tick(const QRectF &panel, QPointF pointer, bool busy, bool editing)
{
    const double past = beyond(panel, pointer);
    if (past <= 0) {
        // Over the panel, or further out towards its window edge.
        armed = true;
        rest.reset();
        checksPast = 0;
        return Outcome::nothing;
    }
    if (busy) {
        // The rest point follows the pointer while busy, so afterwards it must move 40 away before
        // ticks count.
        rest = pointer;
        checksPast = 0;
        return Outcome::nothing;
    }
    if (editing || rest) {
        if (!rest) {
            rest = pointer;
            checksPast = 0;
            return Outcome::nothing;
        }
        if (QLineF(*rest, pointer).length() < restDistance)
            return Outcome::nothing;
    }
    if (past > leaveDistance && armed) {
        // The third counted tick closes.
        if (++checksPast >= ticksToLeave) {
            checksPast = 0;
            return editing ? Outcome::endEditAndClose : Outcome::close;
        }
        return Outcome::nothing;
    }
    checksPast = 0;
    return Outcome::nothing;
}
