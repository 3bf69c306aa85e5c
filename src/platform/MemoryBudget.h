#pragma once

#include <QtGlobal>

// What this computer can really give one piece of work: half of physical memory, or less where
// the process's address-space or data-segment limit is lower. Checked before large bitmaps are
// built from outside input, so a small file cannot demand more than the machine has.
namespace MemoryBudget {

qint64 physicalBytes();

// Half of physicalBytes(), capped by RLIMIT_AS and RLIMIT_DATA and by setCap; at least 64 MiB.
qint64 bytes();

// Lowers the budget of this process to `cap` bytes (0 lifts it): for tests that replay hostile
// files, whose outcome must not depend on the machine they run on.
void setCap(qint64 cap);

} // namespace MemoryBudget
