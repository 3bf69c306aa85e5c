#pragma once

// One file that a drag promises to write once it is dropped (a picture dragged out of a browser
// or a mail). Neither X11 nor Wayland drags carry such promises, so no source ever offers one
// here: the readers answer none and the drop code's promise branch waits for a desktop that has
// them.
struct FilePromise {
    bool operator==(const FilePromise &) const = default;
};
