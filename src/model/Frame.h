#pragma once

#include "model/LayerSnapshot.h"

#include <QImage>
#include <QList>
#include <QUuid>

class QPainter;

// One animation frame: its layers as values, its delay and active layer, and a thumbnail.
struct Frame {
    QUuid id;
    double delay = 0.1;           // seconds
    QList<LayerSnapshot> layers;  // bottom to top
    int activeIndex = 0;
    QImage thumbnail;             // null when none; fitted into 112 × 112

    bool operator==(const Frame &) const = default;

    // Draws the visible layers, each with its opacity and objects, into (0, 0, width, height)
    // of a painter in canvas coordinates. A faded layer with objects is composed first and
    // faded once.
    void draw(QPainter &painter, double width, double height) const;
    void makeThumbnail(int canvasWidth, int canvasHeight);
};
