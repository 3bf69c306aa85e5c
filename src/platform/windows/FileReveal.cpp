/*
 * Asks the file manager over D-Bus to show files, and opens their folders when there is no
 * connection or the call fails. The list form of reveal() does the work for both forms: it picks
 * the bus, sends the call without waiting, and lets the watcher's handler run the fallback before
 * `answered`. The bus is read at each call, so useBus() affects only later ones.
 */
#include "platform/windows/FileReveal.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

void openFolder(const QUrl &file)
{
    // A URL that is not local keeps its scheme and host and loses only the file name.
    const QUrl folder = file.isLocalFile() ? QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).path()) : file.adjusted(QUrl::RemoveFilename);
    QDesktopServices::openUrl(folder);
}

std::optional<QDBusConnection> &chosenBus()
{
    static std::optional<QDBusConnection> bus;
    return bus;
}

} // namespace

void FileReveal::useBus(std::optional<QDBusConnection> bus)
{
    chosenBus() = std::move(bus);
}

void FileReveal::reveal(const QUrl &file)
{
    reveal(QList<QUrl>{file});
}

void FileReveal::reveal(const QList<QUrl> &files, std::function<void()> answered)
{
    // Holds its own copy of the list, because the reply handler may run it after reveal() has
    // returned.
    const auto fallback = [files] {
        QList<QUrl> opened;
        for (const QUrl &file : files) {
            // The folder is only the key for spotting repeats: /a/x and /a/y both give /a, so the
            // second opens nothing.
            const QUrl folder = file.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
            if (!opened.contains(folder)) {
                opened << folder;
                openFolder(file);
            }
        }
    };
    const QDBusConnection bus = chosenBus() ? *chosenBus() : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallback();
        if (answered)
            answered();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("ShowItems"));
    // The items as URIs, and no start-up notification id.
    QStringList uris;
    for (const QUrl &file : files)
        uris << file.toString(QUrl::FullyEncoded);
    call << uris << QString();
    // A reply that takes longer than 5000 ms arrives as an error, and so leads to the fallback.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback, answered](QDBusPendingCallWatcher *reply) {
                         if (reply->isError())
                             fallback();
                         if (answered)
                             answered();
                         // Deleted later, since this handler runs inside the watcher's own signal.
                         reply->deleteLater();
                     });
}
