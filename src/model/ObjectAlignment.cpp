/*
 * Converts an alignment to and from a plain integer and gives its menu title; the integers are the
 * enumerators' positions, so reordering the enum changes what a kept number means.
 */
#include "model/ObjectAlignment.h"

int rawValue(ObjectAlignment alignment)
{
    return static_cast<int>(alignment);
}

std::optional<ObjectAlignment> objectAlignmentFromRawValue(int raw)
{
    // The upper bound is the position of the last enumerator: 5 gives bottom, 6 gives none.
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return static_cast<ObjectAlignment>(raw);
}

QString title(ObjectAlignment alignment)
{
    switch (alignment) {
    case ObjectAlignment::left: return QStringLiteral("Left Edges");
    case ObjectAlignment::center: return QStringLiteral("Centers");
    case ObjectAlignment::right: return QStringLiteral("Right Edges");
    case ObjectAlignment::top: return QStringLiteral("Top Edges");
    case ObjectAlignment::middle: return QStringLiteral("Middles");
    case ObjectAlignment::bottom: return QStringLiteral("Bottom Edges");
    }
    return {};
}
