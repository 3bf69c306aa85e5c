#pragma once

#include <QList>
#include <QString>

#include <optional>

// How Align brings the selected objects into line (y up: top is the maximum y).
enum class ObjectAlignment { left, center, right, top, middle, bottom };

int rawValue(ObjectAlignment alignment);
std::optional<ObjectAlignment> objectAlignmentFromRawValue(int raw);
QString title(ObjectAlignment alignment);  // the menu item title
