#pragma once

#include "platform/Dispatch.h"

#include <memory>
#include <utility>

// Lets go of a value on a background worker instead of the calling thread. A picture's pixels
// are tens of megabytes, and handing them back to the system (unmapping every page) takes the
// main thread longer than a frame; moved here, the value's last owner becomes the worker.
//
// The value must be moved in with no other live reference to its non-shared parts; implicitly
// shared members (QImage, QList, ...) may still be shared with the caller, whose copies stay
// valid. The value holds no QObject.
template <class T>
void releaseInBackground(T &&value)
{
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    // The worker drops the task, and the value with it, once it has run.
    Dispatch::async(Dispatch::Priority::utility, [held = std::move(held)] {});
}
