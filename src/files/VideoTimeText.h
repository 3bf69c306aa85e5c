#pragma once

#include <QString>

// A time in the video controls and the Info facts: "1:15", from an hour on "1:01:01".
QString durationText(double seconds);

// A time in the name of a picture taken from a video frame: "1m15s", from an hour on
// "1h01m01s".
QString frameTimeText(double seconds);
