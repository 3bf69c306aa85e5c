#pragma once

#include "BenchSupport.h"
#include "model/CanvasSnapshot.h"

#include <QUuid>

namespace BenchSupport {

// The five layers of fiveLayers as one frame of a picture, made once per size and run.
inline const CanvasSnapshot &fiveLayerPicture(int width, int height)
{
    static const CanvasSnapshot snapshot = [width, height] {
        CanvasSnapshot s;
        s.width = width;
        s.height = height;
        Frame frame;
        frame.id = QUuid::createUuid();
        const QList<QImage> layers = fiveLayers(width, height);
        for (int l = 0; l < 5; ++l)
            frame.layers.append(LayerSnapshot{QUuid::createUuid(), QStringLiteral("Layer %1").arg(l), true, 1, layers[l], {}});
        s.frames.append(frame);
        return s;
    }();
    return snapshot;
}

} // namespace BenchSupport
