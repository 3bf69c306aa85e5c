#include "platform/ByteCountFormat.h"

#include <QLocale>

QString formattedFileSize(qint64 bytes)
{
    // formattedDataSize defaults to 1024-based units; file sizes on the desktop are decimal.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
