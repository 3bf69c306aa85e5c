/*
 * Runs an import from the picker to the new documents. show() puts up one picker at a time, and
 * its answer goes to didFinishPicking, which starts a load for each pick. Each load copies its
 * file into the batch's folder and then hops to the main thread to open the copy or present the
 * failure. A PickGroup shared by these callbacks counts them down and deletes a hidden picker
 * after the last.
 */
#include "viewer/photos/PhotosImporter.h"

#include "canvas/EditorWindow.h"
#include "documents/Prompter.h"
#include "documents/WindowController.h"
#include "editor/EditorWindowController.h"
#include "files/PhotosLibrary.h"
#include "platform/Dispatch.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/windows/WindowFrame.h"
#include "viewer/TemporaryFolder.h"
#include "viewer/photos/OpenAsUntitled.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>

#include <memory>

namespace {

// The key window's editor window, when it is one without a sheet.
QWidget *sheetParent()
{
    QWidget *active = QApplication::activeWindow();
    QWidget *page = active;
    // The active window may be a frame around the editor's page; the controller belongs to the
    // page, so the checks below need that one.
    if (auto *frame = qobject_cast<WindowFrame *>(active))
        page = frame->currentWindow();
    if (!page || !dynamic_cast<EditorWindowController *>(WindowController::forWindow(page)))
        return nullptr;
    // A sheet may hang on the page or on the frame around it, so both are asked when they differ.
    if (EditorWindow::hasAttachedSheet(page) || (active && active != page && EditorWindow::hasAttachedSheet(active)))
        return nullptr;
    return page;
}

// A free name in the folder for `name`: "IMG.jpg", then "IMG 2.jpg", "IMG 3.jpg" and so on.
QString freeCopyPath(const QString &folder, const QString &name)
{
    const QFileInfo info(name);
    // Only the last suffix is split off: "a.b.jpg" gives "a.b" and ".jpg", so its second copy is
    // "a.b 2.jpg".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = folder + QLatin1Char('/') + (n == 1 ? name : base + QStringLiteral(" %1").arg(n) + suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

const QString copyFailed = QStringLiteral("Its copy for the new window couldn’t be written.");

// Copies a handed-over file into the batch's folder under its own name (or a free one).
Result<QString> copyInto(const QString &folder, const QString &file)
{
    const QString name = oneComponentName(QFileInfo(file).fileName(), QStringLiteral("Photo"));
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return fail(ErrorCode::fileReadUnknown, QStringLiteral("The photo handed over by Photos couldn’t be read."));
    // freeCopyPath only looks for a free name; NewOnly makes the open fail if the file has
    // appeared since, and the next round looks again. The bound ends the loop when the open fails
    // for a lasting reason, such as a folder that can't be written.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = freeCopyPath(folder, name);
        if (path.isEmpty())
            return fail(ErrorCode::fileWriteUnknown, copyFailed);
        QFile target(path);
        if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;  // another pick took the name first
        // Set before the first byte goes in, so the contents are at no time under wider
        // permissions.
        target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        bool copied = true;
        source.seek(0);
        while (copied && !source.atEnd()) {
            // Up to 1 MiB at a time, so a large photo isn't held in memory whole. An empty chunk
            // before the end means a failed read and fails the copy; an empty source skips the
            // loop and gives an empty copy.
            const QByteArray chunk = source.read(1 << 20);
            copied = !chunk.isEmpty() && target.write(chunk) == chunk.size();
        }
        target.close();
        if (copied)
            return path;
        // A partial copy is removed so that it doesn't stay in the folder and hold the name.
        QFile::remove(path);
        return fail(ErrorCode::fileWriteUnknown, copyFailed);
    }
    return fail(ErrorCode::fileWriteUnknown, copyFailed);
}

// Counts the picks of one answer; the last one closes the hidden picker.
struct PickGroup {
    int remaining = 0;
    QPointer<PhotoPickerDialog> hidden;
    void leave()
    {
        // Called on the main thread only, so the plain int needs no lock. With three picks it goes
        // 3, 2, 1, 0, and the third call deletes the picker; for a sheet `hidden` is null and
        // nothing happens.
        if (--remaining == 0 && hidden)
            hidden->deleteLater();
    }
};

} // namespace

PhotosImporter &PhotosImporter::shared()
{
    // Made on first use and not deleted, so no destructor of it runs during process exit.
    static PhotosImporter *importer = new PhotosImporter;
    return *importer;
}

void PhotosImporter::show()
{
    // The pointer is cleared when the picker answers and turns null by itself when the picker is
    // deleted, so a set one means a picker that still waits for its answer.
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    QWidget *parent = sheetParent();
    auto *picker = new PhotoPickerDialog(PhotoLibrary::shared(), PhotoImageManager::defaultManager(), parent);
    m_window = picker;
    connect(picker, &PhotoPickerDialog::finishedPicking, this,
            [this, picker](const QList<PhotoPickResult> &results) { didFinishPicking(picker, results); });
    if (parent) {
        picker->setWindowModality(Qt::WindowModal);
        picker->open();
        return;
    }
    picker->setWindowModality(Qt::NonModal);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), picker->size());
        frame.moveCenter(screen->availableGeometry().center());
        picker->move(frame.topLeft());
    }
    picker->show();
    picker->raise();
    picker->activateWindow();
}

void PhotosImporter::didFinishPicking(PhotoPickerDialog *picker, const QList<PhotoPickResult> &results)
{
    auto group = std::make_shared<PickGroup>();
    if (picker && picker == m_window) {
        if (picker->windowModality() == Qt::WindowModal || results.isEmpty()) {
            picker->hide();
            picker->deleteLater();
        } else {
            picker->hide();
            group->hidden = picker;
        }
        // Forgotten at once, even while the hidden picker waits for its loads, so the next show()
        // makes a new one.
        m_window.clear();
    }
    if (results.isEmpty())
        return;
    const Result<QString> folder = temporaryFolder(QStringLiteral("Photos"));
    // The full count is set before the first load starts; counting up inside the loop could let an
    // early finish reach zero and close the picker too soon.
    group->remaining = int(results.size());
    for (const PhotoPickResult &pick : results) {
        const QStringList types = pick.itemProvider.registeredTypeIdentifiers();
        // The first registered type is the one asked for; a provider that lists none is asked for
        // a general image.
        const QString type = types.isEmpty() ? QStringLiteral("public.image") : types.first();
        // Named now, while the photo is surely there: a failure below says which one it was.
        const std::optional<PhotoAsset> asset = PhotoLibrary::shared().fetchAsset(pick.assetId);
        const QString name = asset ? PhotosLibrary::originalFilename(*asset) : QStringLiteral("Photo");
        // A failed load is reported before a failed folder, and a missing folder is reported once
        // for each pick, under that photo's name. The lambda holds the folder's Result and the
        // group by value, since this method has returned by the time a late load answers.
        pick.itemProvider.loadFileRepresentation(type, [folder, group, name](Result<QString> file) {
            Result<QString> copy = !file     ? Result<QString>(fail(file.error()))
                                   : !folder ? Result<QString>(fail(folder.error()))
                                             : copyInto(*folder, *file);
            Dispatch::toMain([copy = std::move(copy), group, name] {
                if (copy)
                    openAsUntitled(*copy);
                else
                    presentFailure(QStringLiteral("“") + name + QStringLiteral("” couldn’t be imported from Photos."), copy.error());
                group->leave();
            });
        });
    }
}
