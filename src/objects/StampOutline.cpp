/*
 * Tries its sources in order. A picture stamp skips the first branch, and a box shape whose
 * drawSpec gives nothing falls through to the area.
 */
#include "objects/StampOutline.h"

#include "objects/DrawSpec.h"

QPainterPath stampOutline(const MarkObject &object)
{
    if (object.tool == Tool::stamp && object.stamp && !object.stamp->picture)
        return object.stamp->fittedPath(object.rect().normalized());
    if (isBoxShape(object.tool))
        if (const auto spec = object.drawSpec())
            return spec->path;
    QPainterPath outline = object.area(0);
    if (const auto backing = object.backingPath())
        outline.addPath(*backing);
    return outline;
}
