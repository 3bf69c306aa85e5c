#pragma once

// How a PNG's image data is made.
enum class PngWriting {
    // Each row with the best of the five filters, deflated in pieces on every core: the smallest
    // file soonest, for one picture written while the user waits.
    smallest,
    // Rows unfiltered, deflated at level 6 in one call on the calling thread, as batch tools write
    // PNG by default: the least work per file, for runs that convert many files side by side.
    batch,
};
