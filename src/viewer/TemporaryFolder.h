#pragma once

#include "platform/Result.h"

#include <QString>

// A new folder for one batch of files that reach the program from outside or leave it: picks
// from the photo picker ("Photos"), received drops ("Dropped") and copies made for sharing
// ("Shared"). It is <the user's own temporary folder>/Kolvane/<purpose>/<new UUID>, every
// level a real folder of ours, 0700; the new folder is made afresh. Any failed check fails,
// so nothing is written where a link or another user's folder leads.
Result<QString> temporaryFolder(const QString &purpose);

// A file name made from outside text: one path component (no "/", NUL, "." or ".."), at most
// 255 bytes, with `fallback` when nothing usable is left.
QString oneComponentName(const QString &name, const QString &fallback);
