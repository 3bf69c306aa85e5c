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
        if (fields.size() < 6 || !line.contains("memfd:kolvane-answer"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (at >= range[0].toULongLong(nullptr, 16) && at < range[1].toULongLong(nullptr, 16))
            return fields[1].startsWith("r--");
    }
    return false;
}
