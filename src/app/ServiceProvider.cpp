/*
 * Carries out the services that a file manager's menu entry asks for. request turns a verb and
 * files into a message; perform turns such a message back into MIME data and calls the matching
 * service, which answers with an error text, or with none once it goes ahead. On success the
 * service passes `done` on to its work; on failure perform runs it, after any alert. The new-image
 * dialog and the preview are put off with Dispatch::toMain, so the message can return first.
 */
#include "app/ServiceProvider.h"

#include "app/AppDelegate.h"
#include "app/PictureController.h"
#include "documents/Alert.h"
#include "documents/ImageDocument.h"
#include "documents/Prompter.h"
#include "platform/Dispatch.h"
#include "platform/windows/WindowTabs.h"
#include "viewer/PasteboardReaders.h"
#include "viewer/preview/PreviewPanel.h"

#include <QClipboard>
#include <QCursor>
#include <QEventLoopLocker>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

namespace {

QWidget *frontWindow()
{
    const QList<QWidget *> windows = WindowTabs::shared().windows();
    return windows.isEmpty() ? nullptr : windows.first();
}

// Best effort: a window manager may keep the focus where it is.
void bringToFront()
{
    if (QWidget *window = frontWindow())
        WindowTabs::shared().show(window);
}

void openAsFromOutside(const QList<QUrl> &urls, std::function<void()> done)
{
    // The scope object lives until openURLs has returned, so the request is made while its origin
    // is set to outside; without a controller there is nothing to mark.
    std::optional<PictureController::OriginScope> outside;
    if (PictureController *controller = PictureController::shared())
        outside.emplace(*controller, PictureController::RequestOrigin::outside);
    AppDelegate::openURLs(urls, {.window = frontWindow(), .finished = std::move(done)});
}

std::optional<QPoint> pointFrom(const QString &pointer)
{
    // “120,-45” gives the point (120, -45). The placeholder “-” has one part and gives none, which
    // makes previewFiles ask the cursor itself.
    const QStringList parts = pointer.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool xOk = false, yOk = false;
    const QPoint point(parts[0].toInt(&xOk), parts[1].toInt(&yOk));
    if (!xOk || !yOk)
        return std::nullopt;
    return point;
}

// The files as a file manager hands them over: only those that are there.
std::unique_ptr<QMimeData> fileData(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        if (QFileInfo::exists(path))
            urls.append(QUrl::fromLocalFile(path));
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

void finish(const std::function<void()> &done)
{
    // Calling an empty std::function throws, and callers may leave `done` out.
    if (done)
        done();
}

} // namespace

std::optional<QString> ServiceProvider::openFiles(const QMimeData *pasteboard, std::function<void()> done)
{
    const QList<QUrl> urls = pasteboardFileURLs(pasteboard);
    if (urls.isEmpty())
        return noPictures;
    bringToFront();
    openAsFromOutside(urls, std::move(done));
    return std::nullopt;
}

std::optional<QString> ServiceProvider::newBlankImage(const QMimeData *pasteboard, std::function<void()> done)
{
    const QList<QUrl> urls = pasteboardFileURLs(pasteboard);
    if (urls.isEmpty())
        return noFolder;
    const QFileInfo first(urls.first().toLocalFile());
    // For a file /a/b.png the folder is /a; further URLs are ignored.
    const QUrl folder = first.isDir() ? urls.first() : QUrl::fromLocalFile(first.absolutePath());
    bringToFront();
    // After the message has returned. Without a window the dialog runs application-modal and
    // has been answered when it returns.
    Dispatch::toMain([folder, done = std::move(done)] {
        AppDelegate::runNewImageDialog(folder);
        finish(done);
    });
    return std::nullopt;
}

std::optional<QString> ServiceProvider::previewFiles(const QMimeData *pasteboard, std::optional<QPoint> pointer,
                                                     std::function<void()> done)
{
    const QList<QUrl> urls = pasteboardFileURLs(pasteboard);
    if (urls.isEmpty())
        return noPictures;
    // Taking back a start plan may close the program's only window before the panel shows:
    // the program goes on until the panel, which then keeps it going, is there.
    auto keepsRunning = std::make_shared<QEventLoopLocker>();
    AppDelegate::suppressStartPlan(QDateTime::currentDateTime());
    const QPoint point = pointer.value_or(QCursor::pos());
    // The point is already fixed, so moving the pointer before this runs does not shift the
    // preview. The locker sits in a shared pointer because it cannot be copied itself; it is let
    // go with the last copy of this task.
    Dispatch::toMain([urls, point, keepsRunning, done = std::move(done)] {
        if (showPreview)
            showPreview(urls, point);
        else
            PreviewPanel::show(urls, QPointF(point));
        finish(done);
    });
    return std::nullopt;
}

std::optional<QString> ServiceProvider::newFromImage(const QMimeData *pasteboard, std::function<void()> done)
{
    const std::optional<QImage> image = pasteboardImage(pasteboard);
    if (!image)
        return noPicture;
    bringToFront();
    ImageDocument::nextImage = *image;
    AppDelegate::openUntitledDocument();
    // Taken by the new document, or left over when it failed: not for the next one.
    ImageDocument::nextImage.reset();
    finish(done);
    return std::nullopt;
}

InstanceMessage ServiceProvider::request(const QString &verb, const QList<QUrl> &files)
{
    InstanceMessage message{InstanceMessage::Kind::service, {}, verb, QStringLiteral("-"), {}};
    if (verb == QLatin1String("preview") && !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        const QPoint now = QCursor::pos();
        message.pointer = QStringLiteral("%1,%2").arg(now.x()).arg(now.y());
    }
    for (const QUrl &file : files) {
        // Counted on accepted paths, so a rejected one takes up no place.
        if (message.paths.size() == InstanceMessage::maxServicePaths)
            break;
        if (const QString path = file.toLocalFile(); InstanceMessage::isAcceptablePath(path))
            message.paths.append(path);
    }
    return message;
}

bool ServiceProvider::perform(const InstanceMessage &message, std::function<void()> done)
{
    // Files that have gone since the message was made are dropped here, so a message whose files
    // are all gone fails with the service's own text. The data lives until perform returns; the
    // services copy the URLs out before they put work off.
    const std::unique_ptr<QMimeData> files = fileData(message.paths);
    // `done` is passed as a copy below, because a failing service does not call it and this
    // function then has to. An unknown verb gets an empty text: it fails without an alert, yet
    // `done` still runs.
    std::optional<QString> failure;
    if (message.verb == QLatin1String("open"))
        failure = openFiles(files.get(), done);
    else if (message.verb == QLatin1String("new-blank"))
        failure = newBlankImage(files.get(), done);
    else if (message.verb == QLatin1String("preview"))
        failure = previewFiles(files.get(), pointFrom(message.pointer), done);
    else if (message.verb == QLatin1String("new-from-image"))
        failure = newFromImage(QGuiApplication::clipboard()->mimeData(), done);
    else
        failure = QString();
    if (!failure)
        return true;
    // What the services system does with a service's error: it shows it, and that is all.
    if (!failure->isEmpty()) {
        Alert alert;
        alert.message = *failure;
        alert.buttons = {QStringLiteral("OK")};
        Prompter::shared().run(alert);
    }
    finish(done);
    return false;
}
