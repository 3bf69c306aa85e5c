// CanvasModel: the animation-frame commands.
#include "model/CanvasModel.h"

#include "model/Thumbnails.h"
#include "platform/CanvasPainter.h"

#include <algorithm>
#include <cmath>

namespace {

// Limits of a frame's delay in seconds, applied by clampedDelay before a value is stored.
constexpr double minDelay = 0.02;
constexpr double maxDelay = 60;

double clampedDelay(double seconds)
{
    // NaN needs its own test because every ordered comparison with it is false, so it would pass
    // both limits and be stored. Here NaN and 0 become 0.02, 0.5 stays, and infinity becomes 60.
    double value = std::isnan(seconds) || seconds <= minDelay ? minDelay : seconds;
    return value > maxDelay ? maxDelay : value;
}

LayerSnapshot baseLayer(const QImage &pixels)
{
    // A fresh id on each call keeps the base layers of different frames distinct.
    return LayerSnapshot{QUuid::createUuid(), QStringLiteral("Base Layer"), true, 1, pixels, {}};
}

} // namespace

void CanvasModel::addFrame(bool duplicate)
{
    dropSelection();
    const CanvasSnapshot before = snapshot();
    // The active frame is edited through the live layers, so they go back into the list before the
    // frame is copied.
    frames = framesWithLiveLayers();
    Frame copy = frames[m_activeFrame];
    copy.id = QUuid::createUuid();
    if (duplicate) {
        // Layers and objects get new ids as well as the frame, because object edits find their
        // target by id.
        for (LayerSnapshot &layer : copy.layers) {
            layer.id = QUuid::createUuid();
            for (MarkObject &object : layer.objects)
                object.id = QUuid::createUuid();
        }
    } else {
        // Only the layers and their index are replaced, so an empty new frame keeps the delay of
        // the frame it follows.
        copy.layers = {baseLayer(Thumbnails::clearedBitmap(width, height))};
        copy.activeIndex = 0;
    }
    frames.insert(m_activeFrame + 1, copy);
    setActiveFrame(m_activeFrame + 1);
    // Loads the layers of whichever frame is active, so the index has to be set first.
    loadActiveFrameLayers(true, false);
    registerUndo(before, duplicate ? QStringLiteral("Duplicate Frame") : QStringLiteral("New Frame"), false);
    refreshAfterEdit();
}

void CanvasModel::deleteFrame()
{
    // The last remaining frame cannot be deleted.
    if (frames.size() < 2)
        return;
    dropSelection();
    const CanvasSnapshot before = snapshot();
    // The live layers are not written back first, since they belong to the frame being removed.
    frames.removeAt(m_activeFrame);
    // The previous frame becomes active. After deleting frame 0 the index stays 0, which is now
    // the frame that followed it.
    setActiveFrame(std::max(0, m_activeFrame - 1));
    loadActiveFrameLayers(true, false);
    registerUndo(before, QStringLiteral("Delete Frame"), false);
    refreshAfterEdit();
}

void CanvasModel::moveFrame(bool later)
{
    const int target = m_activeFrame + (later ? 1 : -1);
    if (target < 0 || target >= frames.size())
        return;
    dropSelection();
    const CanvasSnapshot before = snapshot();
    frames = framesWithLiveLayers();
    frames.swapItemsAt(m_activeFrame, target);
    // The index follows the moved frame, so the live layers still belong to the active frame and
    // need no reload.
    setActiveFrame(target);
    registerUndo(before, QStringLiteral("Move Frame"), false);
    bumpLayersRevision();
    display();
}

// Switching frames registers no undo step. An index out of range, or the one already active, does
// nothing.
void CanvasModel::selectFrame(int index)
{
    if (index < 0 || index >= frames.size() || index == m_activeFrame)
        return;
    dropSelection();
    // Has to happen before the index changes, or the live layers would be filed under the newly
    // selected frame.
    frames = framesWithLiveLayers();
    setActiveFrame(index);
    loadActiveFrameLayers(true, false);
    refreshAfterEdit();
}

void CanvasModel::selectNextFrame()
{
    // Wraps from the last frame to the first: with four frames, index 3 gives 4 % 4 = 0.
    selectFrame((m_activeFrame + 1) % int(frames.size()));
}

void CanvasModel::selectPreviousFrame()
{
    // The frame count is added first because % keeps a negative sign in C++: from index 0 of four,
    // 3 % 4 = 3, where -1 % 4 would be -1.
    selectFrame((m_activeFrame + int(frames.size()) - 1) % int(frames.size()));
}

void CanvasModel::setFrameDelay(int index, bool all, double seconds)
{
    if (!all && (index < 0 || index >= frames.size()))
        return;
    const double value = clampedDelay(seconds);
    QList<int> targets;
    if (all)
        for (int i = 0; i < frames.size(); ++i)
            targets.append(i);
    else
        targets.append(index);
    // Compares with the clamped value, so a request that changes no frame leaves no undo step.
    const bool differs = std::any_of(targets.begin(), targets.end(), [&](int i) { return frames[i].delay != value; });
    if (!differs)
        return;
    const CanvasSnapshot before = snapshot();
    for (int i : targets)
        frames[i].delay = value;
    registerUndo(before, QStringLiteral("Frame Duration"), false);
    bumpLayersRevision();
    display();
}

void CanvasModel::setLoopCount(int count)
{
    // Clamped before the comparison, so asking for −1 when the count is already 0 is no step.
    const int value = count < 1 ? 0 : count;
    if (value == m_loopCount)
        return;
    const CanvasSnapshot before = snapshot();
    assignLoopCount(value);
    registerUndo(before, QStringLiteral("Loop Count"), false);
    bumpLayersRevision();
    display();
}

void CanvasModel::combineEveryFrame()
{
    if (!hasSeveralLayers())
        return;
    dropSelection();
    const CanvasSnapshot before = snapshot();
    for (int i = 0; i < frames.size(); ++i) {
        // The active frame is skipped because its current content is in the live layers, flattened
        // after the loop. Frames with one layer keep that layer as it is, objects included.
        if (i == m_activeFrame || frames[i].layers.size() <= 1)
            continue;
        QImage composite = Thumbnails::clearedBitmap(width, height);
        {
            CanvasPainter cp(&composite);
            frames[i].draw(cp.painter(), width, height);
        }
        // The composite already has the objects drawn in, so the new base layer carries none.
        frames[i].layers = {baseLayer(composite)};
        frames[i].activeIndex = 0;
    }
    if (layers.size() > 1)
        flattenActiveFrame();
    registerUndo(before, QStringLiteral("Combine in Every Frame"), false);
    refreshAfterEdit();
}
