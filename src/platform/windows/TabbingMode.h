#pragma once

// Whether a window joins the front window's frame as a tab when it is first shown, and whether
// a later window may join its own frame.
enum class TabbingMode {
    preferred,
    disallowed,
};
