#pragma once

#include <QtGlobal>

// What this computer can really give one piece of work: half of physical memory, or less where
// the process's address-space or data-segment limit is lower. Checked before large bitmaps are
// built from outside input, so a small file cannot demand more than the machine has.
namespace MemoryBudget {

qint64 physicalBytes();

// Half of physicalBytes(), capped by RLIMIT_AS and RLIMIT_DATA; at least 64 MiB.
qint64 bytes();

} // namespace MemoryBudget
