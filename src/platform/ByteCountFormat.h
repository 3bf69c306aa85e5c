#pragma once

#include <QString>
#include <QtGlobal>

// A byte count as a file manager shows it: decimal units (1 kB = 1000 bytes), one decimal.
QString formattedFileSize(qint64 bytes);
