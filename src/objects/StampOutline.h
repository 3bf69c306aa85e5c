#pragma once

#include "objects/MarkObject.h"

#include <QPainterPath>

// The outline a stamp is made from when an editable object is turned into a stamp: an outline
// stamp's fitted path, a box shape's drawing path, else the object's area (margin 0) and its
// backing as separate outlines.
QPainterPath stampOutline(const MarkObject &object);
