#pragma once

#include <QByteArray>
#include <QImage>

// Whether the image's pixels lie in a read-only mapping of a decoder helper's answer memory
// (read-only: a write would fault, never change it).
bool onReadOnlyAnswerMemory(const QImage &image);

// The bytes of the mapping that holds `address` which are in this process's page tables now
// (its Rss in /proc/self/smaps: a page of a shared memory file counts once this process has it
// mapped, whoever wrote it); -1 when no mapping holds it.
qint64 residentBytesOfMapping(const void *address);

// One count of /proc/self/smaps ("Rss:", "Anonymous:", …) for the mapping that holds `address`,
// in bytes; -1 when no mapping holds it.
qint64 bytesOfMapping(const void *address, const QByteArray &count);
