// The module as a host loads it: its metadata, its own copy of the settings, what it exports,
// and its root object refusing to make editors once the settings it would share were read.

#include "objects/ToolSettings.h"
#include "photos-extension/module/KolvanePhotosExtension.h"
#include "platform/DefaultsStore.h"
#include "platform/photoediting/PhotoEditingExtension.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <mutex>

namespace {

// The path is relative to the folder of the test program: one in build/bin loads
// build/lib/kolvane/plugins/kolvane-photos.so. It needs a QCoreApplication to exist, since
// applicationDirPath() depends on it.
QString modulePath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../lib/kolvane/plugins/kolvane-photos.so"));
}

// A missing or unreadable file gives an empty array, the same as an empty file. childPrograms()
// relies on that to pass over entries it cannot read, and the settings test asserts that its bytes
// are not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names of this process's child programs.
QStringList childPrograms()
{
    QStringList names;
    const QString self = QString::number(QCoreApplication::applicationPid());
    // The listing also holds folders that are no processes, and a process may end between being
    // listed and being read. Both usually give an empty stat, so no ')' is found and the entry is
    // skipped.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat = readAll(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // pid (name) state ppid ...: the name may hold spaces, so read after its last ')'.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        // For "812 (my app) S 640 ..." the text after ") " is "S 640 ...", so field 0 is the state
        // and field 1 the parent's pid, here 640.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // The name is taken from the exe link because the one in stat is cut to 15 characters.
        if (fields.size() > 1 && QString::fromLatin1(fields[1]) == self)
            names << QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"))).fileName();
    }
    return names;
}

// The module's root, loaded once per test process (a module is never unloaded).
PhotoEditingExtension *loadedModule()
{
    static QPluginLoader *loader = new QPluginLoader(modulePath());
    // Null both when the module could not be loaded and when its root is of another type, so
    // callers assert the result before using it.
    return qobject_cast<PhotoEditingExtension *>(loader->instance());
}

// The first widget of the module's own class of that name (its classes are not ours to cast).
QWidget *widgetOfClass(QWidget &root, const char *className)
{
    // The class name is compared as text because the module's CanvasView has a different static
    // meta-object from the one linked into this test, and a typed search would miss it. The result
    // is null when nothing matches.
    for (QWidget *widget : root.findChildren<QWidget *>())
        if (qstrcmp(widget->metaObject()->className(), className) == 0)
            return widget;
    return nullptr;
}

// A host can decide from this data whether the module is of use to it before any of the module's
// code runs.
TEST(PhotoEditingModule, DeclaresItsInterfaceClassAndKindBeforeAnythingLoads)
{
    QPluginLoader loader(modulePath());
    const QJsonObject meta = loader.metaData();
    EXPECT_EQ(meta.value(QStringLiteral("IID")).toString(), QStringLiteral(KOLVANE_PHOTO_EDITING_EXTENSION_IID));
    // Qt puts the interface id and class name at the top level of the metadata, while the keys the
    // module supplies itself sit one level down under "MetaData".
    const QJsonObject own = meta.value(QStringLiteral("MetaData")).toObject();
    EXPECT_EQ(own.value(QStringLiteral("principalClass")).toString(), QStringLiteral("PhotoEditingViewController"));
    EXPECT_EQ(own.value(QStringLiteral("edits")).toString(), QStringLiteral("photos"));
    EXPECT_EQ(meta.value(QStringLiteral("className")).toString(), QStringLiteral("KolvanePhotosExtension"));
    EXPECT_FALSE(loader.isLoaded()) << "reading the metadata loads nothing";
}

// The module and the program that loads it contain classes of the same names. On ELF systems an
// exported symbol can be bound to a definition of that name elsewhere in the process, which would
// join state meant to be separate, so the export list is held to the two plugin functions.
TEST(PhotoEditingModule, ExportsOnlyTheEntryPointsOfAQtPlugin)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), modulePath()});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0);
    QStringList names;
    // A defined symbol is printed as address, type and name, as in "0000000000012340 T
    // qt_plugin_instance", so the name is the third field. The empty piece after the last newline
    // has one field and drops out.
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n'))
        if (const QList<QByteArray> fields = line.simplified().split(' '); fields.size() == 3)
            names << QString::fromLatin1(fields[2]);
    // The linker's own markers of the data segment's end are no code of anyone's.
    const QStringList linkerMarkers{QStringLiteral("__bss_start"), QStringLiteral("_edata"), QStringLiteral("_end")};
    // The undefined-behaviour build's type checks make the module carry the type information of
    // a Qt class the Qt headers leave to every user (QObjectData): Qt's, not ours.
    const QRegularExpression qtTypeInfo(QStringLiteral("^_ZT[IS][0-9]+Q"));
    // The pattern lets "_ZTI11QObjectData" pass, since a Q follows the length. "_ZTI10CanvasView"
    // has a C there and would be counted as the module's own.
    QStringList ours;
    for (const QString &name : names)
        if (!linkerMarkers.contains(name) && !qtTypeInfo.match(name).hasMatch())
            ours << name;
    ours.sort();
    // The names are sorted first, so the order in which nm prints them does not matter. The
    // unfiltered list is shown on failure.
    EXPECT_EQ(ours, (QStringList{QStringLiteral("qt_plugin_instance"), QStringLiteral("qt_plugin_query_metadata_v2")}))
        << names.join(QLatin1Char(' ')).toStdString();
}

TEST(PhotoEditingModule, KeepsItsSettingsInADomainOfItsOwn)
{
    // The program's settings file, as the program left it.
    DefaultsStore program(ToolSettings::applicationDomain());
    ASSERT_TRUE(program.setValue(QStringLiteral("LMLeftColor"), PlistValue(QStringLiteral("#112233"))));
    ASSERT_TRUE(program.setValue(QStringLiteral("LMZoomToFit"), PlistValue(false)));
    // Changes are otherwise written a turn later. Flushing first makes the bytes read below the
    // complete file, which the last comparison depends on.
    ASSERT_TRUE(program.flush());
    const QString programFile = program.filePath();
    const QByteArray programBytes = readAll(programFile);
    ASSERT_FALSE(programBytes.isEmpty());

    PhotoEditingExtension *module = loadedModule();
    ASSERT_TRUE(module);
    // The view belongs to the session and is only lent to the window's layout, which is why it is
    // taken out again and the session ended before the window goes.
    std::unique_ptr<PhotoEditingController> session = module->makeController();
    ASSERT_TRUE(session);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(session->view());
    window.show();
    // The result of the wait for activation is not asserted, so the test goes on where the
    // platform activates no window.
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    // The input names no file, so the white image given here is what the session edits.
    session->startContentEditing(PhotoEditingInput{}, TestImages::filled(300, 200, Qt::white));
    waitFor(50);

    QWidget *canvas = widgetOfClass(*session->view(), "CanvasView");
    ASSERT_TRUE(canvas);
    canvas->setFocus();
    QTest::keyClick(canvas, 'x');  // swaps the colours
    QAction *zoomToFit = nullptr;
    for (QAction *action : session->view()->findChildren<QAction *>())
        if (action->text() == QStringLiteral("Zoom to Fit"))
            zoomToFit = action;
    ASSERT_TRUE(zoomToFit);
    zoomToFit->trigger();
    // Read after the trigger, so the expected value is whatever the toggle arrived at and does not
    // depend on the setting it started from.
    const bool zoomed = zoomToFit->isChecked();
    waitFor(100);  // the store writes a turn later

    // A new store on the literal domain name checks what reached the disk. Spelling the name out
    // here also makes a changed domain in the module fail the test.
    DefaultsStore extension(QStringLiteral("com.lowmarsh.kolvane.photos"));
    EXPECT_EQ(QFileInfo(extension.filePath()).absolutePath(), DefaultsStore::defaultFolder());
    EXPECT_EQ(QFileInfo(extension.filePath()).fileName(), QStringLiteral("com.lowmarsh.kolvane.photos.plist"));
    EXPECT_TRUE(extension.value(QStringLiteral("LMLeftColor"))) << "the swapped colours";
    EXPECT_TRUE(extension.value(QStringLiteral("LMRightColor")));
    ASSERT_TRUE(extension.value(QStringLiteral("LMZoomToFit")));
    EXPECT_EQ(extension.objectBool(QStringLiteral("LMZoomToFit")), zoomed);
    // Comparing whole files catches a rewrite with equal values too, not just a changed colour.
    EXPECT_EQ(readAll(programFile), programBytes) << "the program's settings stay as they were";

    layout->removeWidget(session->view());
    session.reset();
    // Work started for the session may still be running after it is gone, so the module gets up to
    // ten seconds to finish it.
    EXPECT_TRUE(module->waitForBackgroundWork(10000));
}

TEST(PhotoEditingModule, FinishesFromTheInputAloneWithoutOpeningTheLibrary)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("module-finish"));
    PhotoFixtures::Library fixture = PhotoFixtures::make(folder + QStringLiteral("/Kolvane Library.photoslibrary"));
    const QString id = fixture.ids.value(QStringLiteral("Red.png"));
    // The callback refuses earlier edits, the same answer the session itself gives to
    // canHandleAdjustmentData().
    Result<PhotoEditingInput> input =
        fixture.library->contentEditingInput(id, [](const PhotoAdjustmentData &) { return false; });
    ASSERT_TRUE(input);
    // Taken after the fixture has opened its library. Qt's list of connection names is shared by
    // the whole process, so a connection opened by the module would appear as an extra name.
    const QStringList connections = QSqlDatabase::connectionNames();
    // This must come before loadedModule(): once the module is loaded, its helper is among the
    // child processes and the difference can no longer be seen.
    ASSERT_FALSE(childPrograms().contains(QStringLiteral("kolvane-decoder"))) << "this binary decodes in itself";

    PhotoEditingExtension *module = loadedModule();
    ASSERT_TRUE(module);
    EXPECT_TRUE(childPrograms().contains(QStringLiteral("kolvane-decoder")))
        << "the module decodes photos in the sandboxed helpers";
    std::unique_ptr<PhotoEditingController> session = module->makeController();
    ASSERT_TRUE(session);
    // The null placeholder makes the file the only source of pixels. A session that failed to read
    // it would start blank at 800 x 600 instead of the 64 x 48 expected below.
    session->startContentEditing(*input, QImage());
    EXPECT_FALSE(session->canHandleAdjustmentData(PhotoAdjustmentData{}));
    session->selectEverything();
    EXPECT_EQ(session->undoActionName(), QStringLiteral("Select All"));
    EXPECT_FALSE(session->shouldShowCancelConfirmation());

    // Shared between the test and the handler, which runs on another thread. Holding it through a
    // shared_ptr lets a late handler write into it even if the wait gave up and the test returned.
    struct Answer {
        std::mutex mutex;
        // The outer optional tells whether the handler ran, the inner one whether it was given an
        // output. One level could not tell no answer yet from an empty answer.
        std::optional<std::optional<PhotoEditingOutput>> output;
        std::atomic<bool> onMain = false;
    };
    auto answer = std::make_shared<Answer>();
    QThread *main = QThread::currentThread();
    session->finishContentEditing([answer, main](std::optional<PhotoEditingOutput> output) {
        answer->onMain = QThread::currentThread() == main;
        std::lock_guard lock(answer->mutex);
        answer->output = std::move(output);
    });
    // The lock is taken anew for each look, so the handler can get in between two looks to store
    // its answer.
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard lock(answer->mutex);
            return answer->output.has_value();
        },
        10000));
    // A host must expect the answer on a thread other than the one it asked from, unlike the
    // immediate answer of a session that was not started.
    EXPECT_FALSE(answer->onMain);
    std::lock_guard lock(answer->mutex);
    ASSERT_TRUE(answer->output->has_value());
    const PhotoEditingOutput &output = **answer->output;
    EXPECT_EQ(output.renderedType, QStringLiteral("public.png"));
    EXPECT_EQ(QImage(output.renderedPath).size(), QSize(64, 48));
    EXPECT_EQ(QSqlDatabase::connectionNames(), connections) << "the module's copy of the library opened nothing";
    EXPECT_TRUE(fixture.library->commitContentEdit(output)) << "the host commits what the module rendered";
    session.reset();
    EXPECT_TRUE(module->waitForBackgroundWork(10000));
}

TEST(PhotoEditingModule, ItsRootRefusesEditorsOnceTheSettingsWereRead)
{
    // In this process the program's settings are made first, as a module's would be if
    // anything of it read a setting before its root could set the domain apart.
    ASSERT_TRUE(ToolSettings::shared());
    // Built directly instead of through the plugin loader: this copy of the class shares the test
    // program's ToolSettings, whereas the loaded module has its own, which the line above would
    // not touch.
    KolvanePhotosExtension root;
    EXPECT_FALSE(root.makeController());
    // Once the shared settings exist the domain is fixed. Making an editor anyway would let it
    // write into the program's settings, so makeController() gives null instead.
    EXPECT_FALSE(ToolSettings::setSharedDomain(QString::fromLatin1(KolvanePhotosExtension::settingsDomain)));
    EXPECT_TRUE(root.waitForBackgroundWork(1000));
}

} // namespace
