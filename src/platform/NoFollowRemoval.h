#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

// Deletes a named item below a folder without following any symbolic link on the way or inside
// it: the base folder is opened as given (it may be a link), every name below it is a single
// path component opened with O_NOFOLLOW, a folder goes after its contents, and a link or any
// other file goes by itself (a link is removed, never what it points to). Main thread or any;
// blocks while it works.
namespace NoFollowRemoval {

struct Failure {
    QString path;
    QString error;  // the system's description
};

struct Outcome {
    bool found = false;    // the item was there
    bool removed = false;  // and is gone now
    QList<Failure> failures;
};

// Removes base/names[0]/names[1]/…: the folders before the last name must be real folders (a
// link or file there stops the walk, removing nothing); the last name goes whatever it is.
// Names are single components: empty, ".", ".." or one holding "/" is refused. Nothing there
// is not a failure.
Outcome remove(const QString &base, const QStringList &names);

// Removes the regular file `name` directly in `base` only when `owner` owns it; a link, a
// folder or another's file stays (not found).
Outcome removeOwnedFile(const QString &base, const QString &name, uid_t owner);

// For tests: each unlink of a path for which the function gives an errno other than 0 fails
// with it. None puts the real calls back.
void failForTesting(std::function<int(const QString &path)> failure);

} // namespace NoFollowRemoval
