/*
 * Searches this process's own memory map for a file by the start of its name.
 */
#include "ModuleMaps.h"

#include <QFile>

bool ModuleMaps::mapped(const QString &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The slash ties the match to the beginning of the file name.
    const QByteArray wanted = '/' + name.toUtf8();
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (const qsizetype slash = line.lastIndexOf('/'); slash >= 0 && line.mid(slash).startsWith(wanted))
            return true;
    return false;
}
