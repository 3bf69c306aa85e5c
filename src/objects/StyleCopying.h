#pragma once

#include "objects/MarkObject.h"
#include "objects/Tool.h"

// Whether a size is carried from an object of one tool onto one of another: equal tools, or
// both among the line, arrow, box shapes and speech bubble, whose sizes are all line widths.
bool sharesSize(Tool a, Tool b);

// The text colour an object shows, as a colour string: its `ink` when that reads, else `left`
// when that reads, else black.
QString effectiveInk(const MarkObject &object);
