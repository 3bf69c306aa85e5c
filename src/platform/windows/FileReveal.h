#pragma once

#include <QDBusConnection>
#include <QUrl>

#include <optional>

// Shows a file in the file manager: the file manager's ShowItems call on the session bus, with
// the file's URI as an argument (never a command line). Without a bus, without a file manager
// answering there, or when the call fails, the file's folder opens with the desktop's handler
// for folders (QDesktopServices). Main thread; returns at once, the fallback comes when the bus
// has answered.
class FileReveal {
public:
    static void reveal(const QUrl &file);
    // The bus reveal() calls on: a test's private one, or none for the session bus.
    static void useBus(std::optional<QDBusConnection> bus);

    static constexpr char service[] = "org.freedesktop.FileManager1";
    static constexpr char path[] = "/org/freedesktop/FileManager1";
    static constexpr char interface[] = "org.freedesktop.FileManager1";
};
