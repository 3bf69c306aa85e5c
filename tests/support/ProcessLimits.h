#pragma once

#include <QtGlobal>

// Limits for tests that make a child process run short of memory.
namespace ProcessLimits {

// Caps the address space `headroom` bytes above what the process maps now. False when the
// mapping cannot be read or the limit cannot be set.
bool capAddressSpaceAboveUse(quint64 headroom);

} // namespace ProcessLimits
