#pragma once

// The half-open containment the canvas uses everywhere, shared with the controls.
#include "platform/RectContains.h"
