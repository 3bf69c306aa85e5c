#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class DefaultsStore;

// Removes what the program keeps in the user's folders and its presence on the desktop, after
// one confirmation, then shows the program in the file manager and ends the process. Touches
// only its own named files and folders below the user's XDG folders and its private temporary
// folder, never following a link; never the program's files, the user's pictures,
// mimeapps.list or system folders. Main thread.
namespace Uninstaller {

// Where the program's things are, found afresh each time; making it changes nothing.
struct Places {
    QString home;
    QString config;  // the XDG base folders, or their defaults below home
    QString data;
    QString cache;
    std::optional<QString> temp;  // the private temporary folder, when there and sound
    QString domain;
    QString app;          // this program
    QStringList copies;   // the programs our desktop entries start, resolved now
    // Our desktop entries and the program each starts (resolved), for the unregistration.
    QList<std::pair<QString, QString>> entries;

    // None when HOME is empty, "/" or relative.
    static std::optional<Places> current();
    // `app` first, then the copies, each place once (by its canonical path, or its cleaned
    // absolute path when it no longer exists).
    QStringList allCopies() const;
};

// One item to delete: a fixed name (or path of names) below one of the base folders.
struct Item {
    QString base;
    QStringList names;
    bool ownedFileOnly = false;  // a capture file in the shared temporary area: ours only

    QString path() const;
};

struct Outcome {
    QStringList removed;
    QList<std::pair<QString, QString>> failures;  // path, the system's description
    bool permissionsReset = false;
    QStringList unregistered;
    // This program's folder (with its helper programs) is not the user's to remove: a
    // system-wide install, which its package manager removes.
    bool systemInstall = false;
};

// The items that exist now, in order.
QList<Item> dataItems(const Places &places);
// Removes the settings domain of every store given, the data items, the desktop entries of
// every copy, the file-manager entries and the MIME package, and refreshes the desktop's
// caches.
Outcome run(const Places &places, const QList<DefaultsStore *> &stores);
// The whole uninstall from the menu item: the confirmation, the hand-back of the picture types,
// the removal, the result and the reveal; then the process ends.
void uninstall();
// Whether an uninstall is under way (Uninstall and Settings do nothing meanwhile).
bool isRunning();

QString confirmationText(int unsavedPictures);
QString resultText(const Outcome &outcome);

// What ends the process (tests): none is the real end, `_exit(0)`.
void setEndForTesting(std::function<void(int status)> end);
// The longest wait for the picture types' hand-back, in milliseconds (tests shorten it).
inline constexpr int handBackWaitMs = 10000;

} // namespace Uninstaller
