#pragma once

// The window edge a hidden panel hangs on. Leading is the left edge, trailing the right.
enum class Edge { top, leading, trailing };
