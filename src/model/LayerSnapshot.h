#pragma once

#include "objects/MarkObject.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

// The immutable value of one layer: its pixels (without objects) and its objects.
struct LayerSnapshot {
    QUuid id;
    QString name;
    bool visible = true;
    double opacity = 1;
    QImage pixels;
    QList<MarkObject> objects;  // bottom to top

    bool operator==(const LayerSnapshot &) const = default;

    // The pixels with the objects drawn on them (the pixels themselves without objects).
    // Visibility and opacity are not applied.
    QImage renderedImage() const;
};
