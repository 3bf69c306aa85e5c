#pragma once

#include "platform/EnumTable.h"
#include "platform/Result.h"

#include <QString>

// The editor's 28 tools, in their fixed order (the order of allCases, the shortcut help and the
// size table). The raw value is the case name: the form stored in objects and files.
enum class Tool {
    rectSelect,
    ellipseSelect,
    lasso,
    magicWand,
    move,
    eyedropper,
    pencil,
    brush,
    highlighter,
    eraser,
    blur,
    spray,
    fill,
    text,
    line,
    arrow,
    rectangle,
    roundedRect,
    ellipse,
    marker,
    redact,
    bubble,
    loupe,
    crop,
    cutout,
    stamp,
    zoom,
    hand,
};

QString rawValue(Tool tool);
template <>
std::optional<Tool> fromRawValue<Tool>(QStringView text);
template <>
const QList<Tool> &allCases<Tool>();

// Decoding a stored tool name: an unknown name is the coder's data-corrupted error.
Result<Tool> decodeTool(const QString &name);

QString title(Tool tool);
QString symbol(Tool tool);    // name of the symbol image on the tool's button and menu item
QString shortcut(Tool tool);  // the one key that selects it
QString hint(Tool tool);      // one line of usage help for the tool options row
double defaultSize(Tool tool);

bool isSelection(Tool tool);
bool isShape(Tool tool);
bool hasText(Tool tool);
bool isBoxShape(Tool tool);
bool takesShapeStyle(Tool tool);
bool usesTolerance(Tool tool);
bool hasSize(Tool tool);
bool takesBacking(Tool tool);
bool canStayEditable(Tool tool);
bool addsObject(Tool tool);
bool usesRightDrag(Tool tool);
