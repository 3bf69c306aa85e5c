#pragma once

#include "platform/Result.h"

#include <QString>

#include <memory>

class PhotoEditingExtension;
class QPluginLoader;

// Loads the photo editing module from one file: kolvane-photos.so in ../lib/kolvane/plugins/
// from the running program's own folder. Its description is read first (that loads no code):
// it must be a module of the photo editing interface whose principal class is
// "PhotoEditingViewController" and which edits "photos"; only then is its code loaded and its
// root object asked for the interface. Every refusal says why. A loaded module stays loaded
// for the rest of the process.
class PhotoExtensionLoader {
public:
    static constexpr char moduleFileName[] = "kolvane-photos.so";
    static constexpr char principalClass[] = "PhotoEditingViewController";
    static constexpr char editedMedia[] = "photos";

    // The module at the program's fixed place.
    PhotoExtensionLoader();
    // Tests only: the module file of that name in another folder.
    explicit PhotoExtensionLoader(const QString &folderForTests);
    ~PhotoExtensionLoader();
    PhotoExtensionLoader(const PhotoExtensionLoader &) = delete;
    PhotoExtensionLoader &operator=(const PhotoExtensionLoader &) = delete;

    // ../lib/kolvane/plugins/ from QCoreApplication::applicationDirPath(), cleaned.
    static QString defaultFolder();

    const QString &path() const { return m_path; }

    // The module's root, loading it on the first call. The root belongs to the module.
    Result<PhotoEditingExtension *> load();

private:
    QString m_path;
    std::unique_ptr<QPluginLoader> m_loader;
    PhotoEditingExtension *m_extension = nullptr;
};
