/*
 * Hands the loader real module files, one folder per case, and checks what it answers against what
 * is mapped into this process. A case copies or writes its module under the fixed name
 * kolvane-photos.so, gives the folder to a loader, then compares the result or the refusal's text,
 * and mapped() tells from the process's memory map whether code was loaded. The folders are kept
 * apart because a loaded module stays mapped after its loader is gone, so a path used twice would
 * blur two cases.
 */
#include "platform/photoediting/PhotoEditingExtension.h"
#include "platform/photoediting/PhotoExtensionLoader.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Whether the process has the file mapped (its code loaded).
bool mapped(const QString &path)
{
    // Linux lists the files mapped into the process here, each with its path. False also comes
    // back when the list cannot be opened.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The list holds plain absolute paths, so doubled slashes or dots in `path` are tidied first,
    // or the text search would miss.
    return QString::fromLocal8Bit(maps.readAll()).contains(QDir::cleanPath(path));
}

// A fresh folder holding `source` copied in as the module file.
QString folderWith(const QString &name, const QString &source)
{
    // The case's name makes the folder its own: "text" gives "loader-text".
    const QString folder = TestImages::freshFolder(QStringLiteral("loader-") + name);
    // With no source the folder stays empty, for cases that want no module or put something there
    // themselves. QFile::copy does not overwrite, so the folder has to be fresh.
    if (!source.isEmpty()) {
        EXPECT_TRUE(QFile::copy(source, folder + QStringLiteral("/kolvane-photos.so")));
    }
    return folder;
}

// One thing the loader must turn down. A row sets at most one of source, bytes and folderInstead,
// since all three would take the same path.
struct Refusal {
    const char *name;
    QString source;           // copied in as the module; empty for none
    QByteArray bytes;         // written as the module instead, when set
    bool folderInstead;       // a folder where the module should be
    QStringList reasonParts;  // each in the reason, besides the module's path
    bool codeLoaded;          // only a module whose description is right has its code loaded
};

} // namespace

TEST(PhotoExtensionLoader, RefusesEveryModuleThatIsNotAPhotoEditorAndSaysWhy)
{
    const QString iid = QStringLiteral(KOLVANE_PHOTO_EDITING_EXTENSION_IID);
    // The rows run from no module at all to one that is nearly right. Only the last has a
    // description that passes, so only there is code loaded before the root object is found
    // wanting.
    const QList<Refusal> refusals{
        {"missing", {}, {}, false, {QStringLiteral("There is no photo editing module at")}, false},
        {"folder", {}, {}, true, {QStringLiteral("is not a file")}, false},
        {"text", {}, QByteArray("#!/bin/sh\necho this is no library\n"), false,
         {QStringLiteral("is no photo editing module: it is not a module library with a description")}, false},
        {"plain-library", QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1"), {}, false,
         {QStringLiteral("is no photo editing module: it is not a module library with a description")}, false},
        {"other-interface", QStringLiteral(KOLVANE_TEST_MODULE_OTHER_INTERFACE), {}, false,
         {QStringLiteral("is a module of another interface, “com.lowmarsh.kolvane.SomethingElse/1”, not of “%1”").arg(iid)}, false},
        {"other-class", QStringLiteral(KOLVANE_TEST_MODULE_OTHER_CLASS), {}, false,
         {QStringLiteral("names its principal class “OtherEditorController”, not “PhotoEditingViewController”")}, false},
        {"plain-root", QStringLiteral(KOLVANE_TEST_MODULE_PLAIN_ROOT), {}, false,
         {QStringLiteral("The root object “PlainRoot” of"), QStringLiteral("does not offer the photo editing interface")}, true},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const QString folder = folderWith(QString::fromLatin1(refusal.name), refusal.source);
        const QString module = folder + QStringLiteral("/kolvane-photos.so");
        if (refusal.folderInstead) {
            // Makes a folder that is itself called kolvane-photos.so: the path exists but is no
            // file.
            ASSERT_TRUE(QDir().mkpath(module));
        }
        if (!refusal.bytes.isEmpty()) {
            QFile file(module);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file is flushed and closed at the end of this block, before the loader reads it.
            file.write(refusal.bytes);
        }
        PhotoExtensionLoader loader(folder);
        EXPECT_EQ(loader.path(), module);
        const Result<PhotoEditingExtension *> loaded = loader.load();
        ASSERT_FALSE(loaded.has_value());
        const QString reason = loaded.error().message;
        // The path has to stand in curly quotes in the message, so the reader learns which file
        // was refused.
        EXPECT_TRUE(reason.contains(QStringLiteral("“%1”").arg(module))) << reason.toStdString();
        for (const QString &part : refusal.reasonParts) {
            EXPECT_TRUE(reason.contains(part)) << reason.toStdString();
        }
        // Reading a description loads nothing.
        EXPECT_EQ(mapped(module), refusal.codeLoaded);
        // Asking again gives the same refusal.
        const Result<PhotoEditingExtension *> again = loader.load();
        // The same loader is asked, so for "plain-root" this also shows that code already mapped
        // by the first try does not turn the refusal into a success.
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error().message, reason);
    }
}

TEST(PhotoExtensionLoader, LoadsAPhotoEditorModuleOnceAndNeverUnloadsIt)
{
    const QString folder = folderWith(QStringLiteral("editor"), QStringLiteral(KOLVANE_TEST_MODULE_EDITOR));
    const QString module = folder + QStringLiteral("/kolvane-photos.so");
    // Declared outside the block so that the root's address can still be compared once the first
    // loader is destroyed.
    PhotoEditingExtension *first = nullptr;
    {
        PhotoExtensionLoader loader(folder);
        const Result<PhotoEditingExtension *> loaded = loader.load();
        ASSERT_TRUE(loaded.has_value()) << loaded.error().message.toStdString();
        first = *loaded;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(*loader.load(), first);
        EXPECT_TRUE(mapped(module));
        // Declared after the loader, so it is destroyed before it when the block ends.
        std::unique_ptr<PhotoEditingController> controller = first->makeController();
        ASSERT_NE(controller, nullptr);
        EXPECT_FALSE(controller->canUndo());
    }
    // The loader is gone; the module and its root stay.
    EXPECT_TRUE(mapped(module));
    PhotoExtensionLoader again(folder);
    // A second loader on the same folder gets the very same root object, not a new one.
    EXPECT_EQ(*again.load(), first);
}

#ifdef KOLVANE_PHOTOS_MODULE
TEST(PhotoExtensionLoader, TakesTheBuiltEditorModuleFromAnyFolderItIsGiven)
{
    const QString folder = folderWith(QStringLiteral("built"), QStringLiteral(KOLVANE_PHOTOS_MODULE));
    PhotoExtensionLoader loader(folder);
    const Result<PhotoEditingExtension *> loaded = loader.load();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message.toStdString();
    EXPECT_TRUE(mapped(folder + QStringLiteral("/kolvane-photos.so")));
    std::unique_ptr<PhotoEditingController> controller = (*loaded)->makeController();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->shouldShowCancelConfirmation());
    // The controller goes first, so the wait that follows runs with no editing session left open.
    controller.reset();
    EXPECT_TRUE((*loaded)->waitForBackgroundWork(10000));
}
#endif
