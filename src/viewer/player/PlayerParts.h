#pragma once

#include "viewer/VideoModule.h"

// The video module's parts: MediaPlayback and PlayerSurface. The module's entry hands these
// out; tests that link the player use them in process.
VideoParts &playerParts();
