#pragma once

#include "platform/Result.h"

#include <QSqlError>
#include <QString>

// The errors the library's parts give when its files or index fail them.

inline Error photoIndexError(const QSqlError &error)
{
    return Error::make(ErrorCode::fileWriteUnknown,
                       QStringLiteral("The photo library's index could not be used (%1).").arg(error.text()));
}

inline Error photoWriteError(const QString &what)
{
    return Error::make(ErrorCode::fileWriteUnknown, QStringLiteral("The photo library could not %1.").arg(what));
}
