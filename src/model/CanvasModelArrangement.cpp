// CanvasModel: Align, Space Evenly, Paste Style, stacking order and snap guides.
#include "model/CanvasModel.h"

#include "objects/StampOutline.h"
#include "platform/PathOps.h"
#include "platform/Rounding.h"

#include <algorithm>

// Rearranges and restyles the selected objects of the active layer, and builds snap guides and
// stamp outlines from what is on the canvas. Align, Space Evenly and Paste Style work on copies of
// the selected objects and pass them to one shared routine, which drops a change without effect
// and otherwise makes a single undo step. Stacking commands compute the would-be order first, and
// the same computation decides whether a command is available. The guide and stamp queries change
// nothing.
bool spacingOrder(const MarkObject &a, const MarkObject &b, bool across)
{
    const QPointF ca = a.rect().normalized().center(), cb = b.rect().normalized().center();
    return across ? ca.x() < cb.x() : ca.y() < cb.y();
}

QString CanvasModel::actionName(Order order)
{
    switch (order) {
    case Order::front: return QStringLiteral("Bring to Front");
    case Order::forward: return QStringLiteral("Bring Forward");
    case Order::backward: return QStringLiteral("Send Backward");
    case Order::back: return QStringLiteral("Send to Back");
    }
    return {};
}

void CanvasModel::replaceSelectedObjects(const QList<MarkObject> &changed, const QString &name)
{
    if (changed.isEmpty())
        return;
    const QList<MarkObject> current = selectedObjects();
    // Whole objects are compared, not just ids, so aligning what is already aligned leaves no
    // empty undo step.
    const bool unchanged = std::all_of(changed.begin(), changed.end(), [&](const MarkObject &o) {
        return current.contains(o);
    });
    if (unchanged)
        return;
    // Has to come before the loop: updateObject records no undo, so this snapshot is the only way
    // back.
    const CanvasSnapshot before = snapshot();
    for (const MarkObject &object : changed)
        updateObject(object);
    registerUndo(before, name, false);
    refreshAfterEdit();
    if (onSelectionChange)
        onSelectionChange();
}

void CanvasModel::alignObjects(ObjectAlignment alignment)
{
    const QList<MarkObject> chosen = selectedObjects();
    if (chosen.isEmpty())
        return;
    QRectF reference;
    // A lone object would already match its own box, so it is aligned to the canvas instead;
    // several are aligned to the box around them all.
    if (chosen.size() == 1) {
        reference = QRectF(0, 0, width, height);
    } else {
        for (const MarkObject &o : chosen)
            reference = reference.isNull() ? o.rect().normalized() : reference.united(o.rect().normalized());
    }
    // QRectF's left/top are the minimum x and y; in canvas terms top() is the bottom edge.
    QList<MarkObject> moved;
    for (const MarkObject &o : chosen) {
        const QRectF box = o.rect().normalized();
        double dx = 0, dy = 0;
        switch (alignment) {
        case ObjectAlignment::left: dx = reference.left() - box.left(); break;
        case ObjectAlignment::center: dx = reference.center().x() - box.center().x(); break;
        case ObjectAlignment::right: dx = reference.right() - box.right(); break;
        case ObjectAlignment::top: dy = reference.bottom() - box.bottom(); break;
        case ObjectAlignment::middle: dy = reference.center().y() - box.center().y(); break;
        case ObjectAlignment::bottom: dy = reference.top() - box.top(); break;
        }
        // Moves are whole pixels, halves away from zero: centring a box 15 wide at x 0 on a canvas
        // 100 wide gives 50 − 7.5 = 42.5, so it moves 43.
        moved.append(o.offsetBy(Rounding::roundHalfAway(dx), Rounding::roundHalfAway(dy)));
    }
    replaceSelectedObjects(moved, QStringLiteral("Align"));
}

void CanvasModel::spaceObjects(bool across)
{
    QList<MarkObject> sorted = selectedObjects();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const MarkObject &a, const MarkObject &b) { return spacingOrder(a, b, across); });
    // With fewer than three there is nothing between the two ends to move, and the gap's divisor
    // below would be 0 for a single object.
    if (sorted.size() < 3)
        return;
    auto minOf = [&](const MarkObject &o) { return across ? o.rect().normalized().left() : o.rect().normalized().top(); };
    auto maxOf = [&](const MarkObject &o) { return across ? o.rect().normalized().right() : o.rect().normalized().bottom(); };
    auto extent = [&](const MarkObject &o) { return maxOf(o) - minOf(o); };
    const double span = maxOf(sorted.last()) - minOf(sorted.first());
    double total = 0;
    for (const MarkObject &o : sorted)
        total += extent(o);
    // Negative when the objects need more room than the span; they then overlap evenly. Boxes 10,
    // 20 and 10 wide at x 0, 15 and 90 span 100 and fill 40, so the gap is 30 and the middle one
    // moves by 25 to 40.
    const double gap = (span - total) / double(sorted.size() - 1);
    double p = minOf(sorted.first());
    QList<MarkObject> moved;
    for (const MarkObject &o : sorted) {
        // The last object marks the end of the span and stays exactly where it is.
        if (o.id == sorted.last().id) {
            moved.append(o);
        } else {
            const double offset = Rounding::roundHalfAway(p - minOf(o));
            moved.append(across ? o.offsetBy(offset, 0) : o.offsetBy(0, offset));
        }
        // Advances by the exact gap, not the rounded move, so rounding errors do not add up along
        // the row.
        p += extent(o) + gap;
    }
    replaceSelectedObjects(moved, QStringLiteral("Space Evenly"));
}

void CanvasModel::pasteStyle(const MarkObject &style)
{
    QList<MarkObject> restyled;
    for (const MarkObject &o : selectedObjects())
        restyled.append(o.applyingStyle(style));
    replaceSelectedObjects(restyled, QStringLiteral("Paste Style"));
}

QList<MarkObject> CanvasModel::newObjectOrder(Order order) const
{
    QList<MarkObject> objects = layers.empty() ? QList<MarkObject>() : activeLayer().objects;
    auto selected = [&](const MarkObject &o) { return isObjectSelected(o.id); };
    switch (order) {
    case Order::front:
    case Order::back: {
        QList<MarkObject> chosen, others;
        // Both groups keep their inner order: with A and C selected in A B C D, front gives B D A
        // C and back gives A C B D.
        for (const MarkObject &o : objects)
            (selected(o) ? chosen : others).append(o);
        return order == Order::front ? others + chosen : chosen + others;
    }
    case Order::forward:
        // Runs from the top down so that neighbouring selected objects move as a block, one place
        // each: with A and B selected, A B C becomes A C B, then C A B. Running upwards would
        // carry a single object all the way to the top.
        for (int i = int(objects.size()) - 1; i >= 0; --i)
            if (selected(objects[i]) && i + 1 < objects.size() && !selected(objects[i + 1]))
                objects.swapItemsAt(i, i + 1);
        return objects;
    case Order::backward:
        // The mirror case runs from the bottom up for the same reason; a selected block already at
        // the bottom stays put.
        for (int i = 0; i < objects.size(); ++i)
            if (selected(objects[i]) && i > 0 && !selected(objects[i - 1]))
                objects.swapItemsAt(i, i - 1);
        return objects;
    }
    return objects;
}

void CanvasModel::order(Order order)
{
    if (layers.empty())
        return;
    const QList<MarkObject> next = newObjectOrder(order);
    // Objects already as far as they can go leave the list equal, and no step is made.
    if (next == activeLayer().objects)
        return;
    const CanvasSnapshot before = snapshot();
    activeLayer().objects = next;
    activeLayer().objectsDidChange();
    registerUndo(before, actionName(order), false);
    refreshAfterEdit();
}

bool CanvasModel::canOrder(Order order) const
{
    if (selectedObjects().isEmpty())
        return false;
    // Comparing the full result makes the command available only when it would really change the
    // stacking.
    return newObjectOrder(order) != activeLayer().objects;
}

SnapGuides CanvasModel::snapGuides(const QSet<QUuid> &excluded) const
{
    QList<QRectF> boxes;
    // Every visible layer contributes, not just the active one.
    for (const auto &layer : layers) {
        if (!layer->visible)
            continue;
        for (const MarkObject &o : layer->objects)
            if (!excluded.contains(o.id))
                boxes.append(o.rect());
    }
    return SnapGuides::fromRects(boxes, width, height);
}

std::optional<StampArt> CanvasModel::stampFromSelection() const
{
    // The first source present wins: the floating selection at its current place, then the
    // selection, then the selected objects merged into one outline.
    if (floating)
        return StampArt::fromPath(floating->placedOutline());
    if (selection)
        return StampArt::fromPath(selection->outline);
    const QList<MarkObject> chosen = selectedObjects();
    if (chosen.isEmpty())
        return std::nullopt;
    QList<QPainterPath> outlines;
    for (const MarkObject &o : chosen)
        outlines.append(stampOutline(o));
    return StampArt::fromPath(PathOps::united(outlines));
}
