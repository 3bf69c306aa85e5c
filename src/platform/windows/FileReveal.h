#pragma once

#include <QDBusConnection>
#include <QUrl>

#include <functional>
#include <optional>

// Shows a file in the file manager: the file manager's ShowItems call on the session bus, with
// the file's URI as an argument (never a command line). Without a bus, without a file manager
// answering there, or when the call fails, the file's folder opens with the desktop's handler
// for folders (QDesktopServices). Main thread; returns at once, the fallback comes when the bus
// has answered.
class FileReveal {
public:
    static void reveal(const QUrl &file);
    // Several files in one call (the file manager selects them all); the fallback opens each
    // folder once. `answered` runs once the bus has answered and any fallback has been asked for
    // (at once without a bus).
    static void reveal(const QList<QUrl> &files, std::function<void()> answered = {});
    // The bus reveal() calls on: a test's private one, or none for the session bus.
    static void useBus(std::optional<QDBusConnection> bus);

    static constexpr char service[] = "org.freedesktop.FileManager1";
    static constexpr char path[] = "/org/freedesktop/FileManager1";
    static constexpr char interface[] = "org.freedesktop.FileManager1";
};
