#pragma once

#include "platform/Result.h"

#include <QString>

#include <mutex>

// One of the program's own modules: a shared library in ../lib/kolvane/plugins/ from the
// running program's folder (where the photo editing module is installed too), loaded on the
// first use of what it holds so that a start maps none of the libraries it links. The module
// exports one extern "C" function, its entry, that takes nothing and returns its interface;
// the interface belongs to the module, which stays loaded for the rest of the process. Every
// symbol is bound when the module is loaded, so a module that does not fit the program is
// refused there with the loader's own words instead of failing at a later call. Later uses
// cost a lock and a pointer. Any thread.
class ProgramModule {
public:
    // `fileName` is the module's file in the program's module folder; `entry` its function.
    ProgramModule(QString fileName, const char *entry);
    ProgramModule(const ProgramModule &) = delete;
    ProgramModule &operator=(const ProgramModule &) = delete;

    // ../lib/kolvane/plugins/ from QCoreApplication::applicationDirPath() (from /proc/self/exe
    // before there is an application object), cleaned.
    static QString defaultFolder();
    // Tests only: the folder every module is looked for in from now on (empty: the default).
    // A module loaded already stays.
    static void setFolderForTests(const QString &folder);

    // The file looked for.
    QString path() const;

    // The entry's interface, loading the module on the first call. A refusal says which file
    // and why, on standard error and in the system log; it is kept, so the loader is not asked
    // again.
    Result<void *> interface();

    // The same, typed: the interface the module's entry is declared to return.
    template <typename Interface>
    Result<Interface *> as()
    {
        Result<void *> loaded = interface();
        if (!loaded)
            return fail(loaded.error());
        return static_cast<Interface *>(*loaded);
    }

private:
    Result<void *> load();

    QString m_fileName;
    const char *m_entry;
    std::mutex m_lock;
    bool m_tried = false;
    Result<void *> m_result = nullptr;
};
