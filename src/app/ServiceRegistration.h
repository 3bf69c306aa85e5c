#pragma once

#include "app/DefaultAppsKeeper.h"
#include "platform/PlistValue.h"

#include <QString>
#include <QStringList>

#include <functional>

class SerialQueue;

// The program's presence on the desktop, generated from its services' declaration and the
// switches of FinderMenu: the desktop entry (with the clipboard service as an action), the
// package's MIME type, and per file manager the context-menu entries of the file services
// (Dolphin service menus; GNOME Files, Nemo and Caja scripts). Files are rewritten only when
// their bytes change and carry a comment line that marks them as ours: only marked files are
// ever replaced or removed. After a change the desktop's databases are refreshed; a new entry
// changes no default application (DefaultAppsKeeper).
class ServiceRegistration {
public:
    struct Setup {
        QString program;           // the binary the entries run
        QStringList fileManagers;  // found on PATH: "dolphin", "nautilus", "nemo", "caja"
        PlistValue declaration;
        QStringList pictureTypes;  // the MIME names of the readable pictures; empty: read them
        QString statusFolder;      // the "pbs" file's folder; empty: the defaults store's
        // Runs a desktop tool by name with arguments; -1 when it is not there.
        std::function<int(const QString &tool, const QStringList &arguments)> tool;
        // The desktop's defaults, read before the entry is (re)written and given back after it
        // where the registration took them; without its functions they are left alone.
        DefaultAppsKeeper::Desktop defaults;

        // The running program, the file managers on PATH, its declaration and the tools on PATH.
        static Setup forProgram();
    };

    struct Outcome {
        QStringList written;   // files created or changed
        QStringList removed;
        QStringList toolsRun;  // "tool arg …" in order
        QStringList defaultsGivenBack;  // the types whose previous default was written back
    };

    static Outcome run(const Setup &setup);
    // Queues a run for the running program on the one serial queue of the registration.
    static void schedule();
    static SerialQueue &queue();

    // Every file a registration may write under the current XDG folders (for the uninstaller),
    // whether or not it exists now.
    static QStringList generatedFiles(const PlistValue &declaration);
    // Whether the file at `path` carries our mark.
    static bool isOurs(const QString &path);

    // The link a program whose path needs quoting is run through.
    static QString programLink();

    // What the registrations made that was not there before them, each path once: the folders
    // they created and the user's desktop cache (mimeinfo.cache) made for our entry alone. Kept
    // beside our data, read by the uninstaller before it removes that.
    static QStringList madeByUs();
    // After our files went: removes each folder that a registration made and that is empty now,
    // the user's MIME database when a registration made it and no package of anyone else's is
    // left in it, and a cache it made once no other entry is beside it. The paths removed.
    static QStringList removeWhatWeMade(const QStringList &made);
    static const QString marker;
};
