#pragma once

#include "objects/MarkObject.h"

#include <QList>
#include <QSet>

// The set of objects of a layer that must be turned into pixels with `indices`: walking down
// from the topmost object, an object joins when its painted bounds meet those of a member
// drawn above it, so the set grows downwards in chains. Every member of `indices` must be an
// index into `objects`.
QSet<int> expandOverlappingObjects(const QSet<int> &indices, const QList<MarkObject> &objects);
