/*
 * Gives the host two edge reveals that share one sidePeek flag in the status, with peekOnRight
 * telling which side it belongs to, so at most one side reads as open.
 */
#include "panels/SideReveals.h"

#include "editor/status/EditorStatus.h"
#include "panels/smallviews/PanelSide.h"

#include <QWidget>

namespace {

constexpr double leftStrip = 8;

} // namespace

SideReveals::SideReveals(QWidget &host, EditorStatus &status, double rightStrip, EdgeReveal::ContentMaker content)
    : QObject(&host), m_status(status)
{
    auto sided = [content](bool right) {
        return [content, right]() -> QWidget * {
            QWidget *made = content ? content() : new QWidget;
            setPanelIsOnRight(made, right);
            return made;
        };
    };
    m_left = new EdgeReveal(host, status, Edge::leading, leftStrip, binding(false), sided(false));
    m_right = new EdgeReveal(host, status, Edge::trailing, rightStrip, binding(true), sided(true));
    m_left->setParent(this);
    m_right->setParent(this);
}

EdgeReveal::Binding SideReveals::binding(bool right)
{
    // The closures hold the status itself, not this object, so the status must outlive both
    // reveals.
    EditorStatus *status = &m_status;
    return {
        [status, right] { return status->sidePeek && status->peekOnRight == right; },
        [status, right](bool open) {
            if (open) {
                // From closed, the first announcement gives the side while both still read closed,
                // and the second opens it. With the left open, the first already closes the left
                // and opens the right.
                status->peekOnRight = right;
                status->announce();
                status->sidePeek = true;
                status->announce();
            } else if (status->peekOnRight == right) {
                // A late close from the side the peek has left changes nothing.
                status->sidePeek = false;
                status->announce();
            }
        },
    };
}
