#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>

// What tells a file apart from itself changed: its absolute path, size and modification time.
// A prefetch started for the file hands its result only to a reader of the same stamp.
struct FileStamp {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp &) const = default;

    static FileStamp of(const QString &file)
    {
        const QFileInfo info(file);
        return {info.absoluteFilePath(), info.size(), info.lastModified()};
    }
};
