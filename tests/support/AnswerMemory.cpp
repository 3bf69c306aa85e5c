/*
 * Finds the mapping of this process that holds an address by parsing the text of /proc/self/maps
 * or /proc/self/smaps. The files are read again on each call, so an answer holds only for that
 * moment.
 */
#include "support/AnswerMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

bool onReadOnlyAnswerMemory(const QImage &image)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const auto at = quintptr(image.constBits());
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Lines with fewer than six fields name no file; this also drops the empty piece after the
        // last newline, which has no range to split.
        if (fields.size() < 6 || !line.contains("memfd:kolvane-answer"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (at >= range[0].toULongLong(nullptr, 16) && at < range[1].toULongLong(nullptr, 16))
            return fields[1].startsWith("r--");
    }
    return false;
}

qint64 residentBytesOfMapping(const void *address)
{
    return bytesOfMapping(address, "Rss:");
}

qint64 bytesOfMapping(const void *address, const QByteArray &count)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const auto at = quintptr(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty())
            continue;
        // A mapping's own line starts with its range; the lines of its counts after it.
        if (const QList<QByteArray> range = fields[0].split('-'); range.size() == 2 && !fields[0].endsWith(':')) {
            bool startOk = false, endOk = false;
            const quintptr start = range[0].toULongLong(&startOk, 16);
            const quintptr end = range[1].toULongLong(&endOk, 16);
            if (startOk && endOk) {
                // Set anew at each range line, so counts of the next mapping are not taken for
                // this one. The end address is exclusive.
                inside = at >= start && at < end;
                continue;
            }
        }
        // smaps counts in kB: "Rss: 12 kB" gives 12 * 1024 = 12288.
        if (inside && fields.size() >= 2 && fields[0] == count)
            return fields[1].toLongLong() * 1024;
    }
    return -1;
}
