#pragma once

#include <QString>

#include <optional>

// Where the copies of the program running for one user meet: a "Kolvane" folder of the user's
// runtime folder holding the socket of the primary copy and its lock file.
struct InstancePlaces {
    QString folder;
    QString socketPath;
    QString lockPath;

    // The socket's name, fixed for every copy of the program.
    static QString socketName();

    // The user's runtime folder ($XDG_RUNTIME_DIR, else Qt's per-user fallback).
    static QString defaultRuntimeRoot();

    // Makes the folder under `runtimeRoot` owner-only (0700) and checks it: a directory, not a
    // link, owned by this user (a folder of ours with another mode is set to 0700). None when the
    // check fails or the socket's path would not fit a local socket address: then the program
    // runs without the arrangement.
    static std::optional<InstancePlaces> prepare(const QString &runtimeRoot = defaultRuntimeRoot());

    // Whether a primary copy holds the lock under `runtimeRoot` now: its lock file names a process
    // that lives. Reads only, takes nothing and makes no folder; a guess a start may act on for
    // speed alone (a copy that ends a moment later is not seen ending).
    static bool primaryRunning(const QString &runtimeRoot = defaultRuntimeRoot());

    // The longest socket path a local socket address holds (its terminating NUL left out).
    static constexpr int maxSocketPathBytes = 107;
};
