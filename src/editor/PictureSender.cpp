/*
 * Takes the picture on the main thread, encodes it on a worker and brings the bytes back for the
 * photo library or the sharing menu. Both ways out run flatten() and then encodeThen(), except
 * that sharing an unchanged local file skips them. flatten() has to run first because it writes
 * pending input into the document before copying from it. The worker then gets only the
 * Flattening, not the document or a widget.
 */
#include "editor/PictureSender.h"

#include "canvas/CanvasView.h"
#include "documents/ImageDocument.h"
#include "documents/PanelFallbacks.h"
#include "editor/EditorWindowController.h"
#include "editor/status/EditorStatus.h"
#include "files/EncodeForExport.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/beep/SystemBeep.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/PictureType.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/share/ShareMenu.h"
#include "viewer/AddPhotoToLibrary.h"
#include "viewer/TemporaryFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Encodes on a worker; `done` runs on the main thread with the bytes (or the encoder's error)
// only while the window controller is there.
void encodeThen(EditorWindowController &controller, PictureSender::Flattening flattening,
                std::function<void(EditorWindowController &, Result<QByteArray>)> done)
{
    // The worker merely carries this pointer; it is tested back on the main thread. It turns null
    // when the controller is destroyed, and isClosed() covers one that is closed but still exists.
    const QPointer<EditorWindowController> self(&controller);
    Dispatch::async(Dispatch::Priority::userInitiated, [self, flattening = std::move(flattening), done = std::move(done)] {
        Result<QByteArray> bytes = PictureSender::encode(flattening);
        Dispatch::toMain([self, bytes = std::move(bytes), done] {
            if (self && !self->isClosed())
                done(*self, bytes);
        });
    });
}

// Writes the copy shared for an edited picture: "<name>.<extension>" in a new "Shared" folder.
std::optional<QString> writeSharedCopy(const QString &displayName, const QString &type, const QByteArray &bytes)
{
    const Result<QString> folder = temporaryFolder(QStringLiteral("Shared"));
    if (!folder)
        return std::nullopt;
    // The whole title stays ("Photo 2023-03-07 08.04.33" is no file "….33"): only an extension
    // that names a picture type makes way for the copy's own.
    QString base = oneComponentName(displayName, QStringLiteral("Picture"));
    const QString suffix = QFileInfo(base).suffix();
    // "holiday.bmp" sent as PNG becomes "holiday.png", not "holiday.bmp.png". The kvp extension is
    // compared by its letters, so it goes whatever the type lookup says of it.
    if (const std::optional<ContentType> named = suffix.isEmpty() ? std::nullopt : ContentType::fromExtension(suffix);
        (named && named->conformsTo(QStringLiteral("public.image"))) || suffix.compare(QLatin1String("kvp"), Qt::CaseInsensitive) == 0)
        base = removingPathExtension(base);
    // If nothing is left once the extension goes, the fallback keeps the name from starting with
    // the dot.
    if (base.isEmpty())
        base = QStringLiteral("Picture");
    // Passed through oneComponentName again because the extension was added after the first pass.
    const QString name = oneComponentName(base + QLatin1Char('.') + fileExtensionForType(type), QStringLiteral("Picture"));
    const QString path = *folder + QLatin1Char('/') + name;
    QFile file(path);
    // NewOnly makes the open fail when the name is taken, so an existing file is never
    // overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::nullopt;
    // Owner-only, like the folder it is in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QFile buffers its writes, so a full disk may show only at the flush. A partial file is
    // removed rather than shared.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        return std::nullopt;
    }
    file.close();
    return path;
}

void showShareMenu(EditorWindowController &controller, const QString &path)
{
    QWidget *window = controller.window();
    if (!window) {
        systemBeep();
        return;
    }
    ShareMenu::popUp(path, window);
}

} // namespace

// Any other type, the layer package included, goes out as PNG. share() names its copy by this same
// type, so the extension matches the bytes.
QString PictureSender::flattenedType(const ImageDocument &document)
{
    const QString type = document.fileType();
    if (type == PictureType::jpeg() || type == PictureType::heic() || type == PictureType::png() ||
        type == PictureType::gif())
        return type;
    return PictureType::png();
}

std::optional<PictureSender::Flattening> PictureSender::flatten(EditorWindowController &controller)
{
    ImageDocument *document = controller.imageDocument();
    if (!document)
        return std::nullopt;
    if (CanvasView *canvas = controller.canvasView())
        canvas->commitText();
    // This, the typed text above and the selection below must all be settled before the snapshot
    // and the metadata are taken, or the picture would go out without them.
    document->metadata()->commitPendingEdit();
    CanvasModel &model = *document->canvas();
    model.dropSelection();

    Flattening flattening;
    flattening.options.type = flattenedType(*document);
    flattening.options.quality = 0.92;
    flattening.options.smooth = true;
    flattening.options.allFrames = true;
    flattening.options.transparent = true;
    flattening.options.background = QColor::fromRgbF(1, 1, 1, 1);
    // The strip-on-save setting governs what is sent as well. The metadata is still handed over
    // below; the policy tells the encoder whether to keep it.
    flattening.options.metadata = ToolSettings::shared()->stripOnSave() ? MetadataPolicy::strip : MetadataPolicy::keep;
    flattening.snapshot = model.snapshot();
    flattening.metadata = document->metadata()->value();
    return flattening;
}

Result<QByteArray> PictureSender::encode(const Flattening &flattening)
{
    return encodeForExport(flattening.snapshot, flattening.metadata, flattening.options);
}

void PictureSender::addToPhotos(EditorWindowController &controller)
{
    std::optional<Flattening> flattening = flatten(controller);
    if (!flattening) {
        systemBeep();
        return;
    }
    // The photo keeps what the picture's file says of it: its name, date taken and lens.
    PhotoCreationOptions options;
    QString title = QStringLiteral("The picture");
    if (const ImageDocument *document = controller.imageDocument()) {
        title = QStringLiteral("“") + document->displayName() + QStringLiteral("”");
        if (document->fileURL().isLocalFile())
            options.sourceFile = document->fileURL().toLocalFile();
    }
    // A long add (a large HEIC encodes for seconds) says so after half a second.
    const auto finished = std::make_shared<bool>(false);
    const QPointer<EditorWindowController> asking(&controller);
    // The flag is shared because this function returns before either closure runs. An add that
    // ends after 300 ms has set it by the time the timer fires, so "Adding…" can't replace the
    // result's note.
    QTimer::singleShot(500, controller.window(), [asking, finished, title] {
        if (!*finished && asking && !asking->isClosed())
            asking->status().setNote(QStringLiteral("Adding ") + title + QStringLiteral(" to Photos…"));
    });
    encodeThen(controller, std::move(*flattening), [options, finished, title](EditorWindowController &sender, Result<QByteArray> bytes) {
        if (!bytes) {
            *finished = true;
            // As any failure of the add: the picture named, then why.
            const QString reason = bytes.error().message.isEmpty() ? QStringLiteral("It couldn’t be prepared for Photos.")
                                                                  : bytes.error().message;
            sender.status().setNote(title + QStringLiteral(" wasn’t added to Photos. ") + reason);
            return;
        }
        // The reference holds only for this call, while the answer on access may come much later,
        // so a guarded pointer goes on from here.
        const QPointer<EditorWindowController> self(&sender);
        // Access is asked for only once the bytes exist, so a failed encoding raises no permission
        // request.
        PhotoLibrary::shared().requestAuthorization(
            PhotoAccessLevel::addOnly, [self, options, finished, title, bytes = std::move(*bytes)](PhotoAuthorizationStatus status) {
                // The window isn't checked before this call: an add under way goes on after the
                // window closes, and only its note is dropped.
                addPhotoToLibrary(status, bytes, options, [self, finished, title](const std::optional<QString> &message) {
                    *finished = true;
                    if (!self || self->isClosed())
                        return;
                    // A failure names the picture it is about.
                    self->status().setNote(message ? title + QStringLiteral(" wasn’t added to Photos. ") + *message
                                                   : QStringLiteral("Added to Photos"));
                });
            });
    });
}

void PictureSender::share(EditorWindowController &controller)
{
    ImageDocument *document = controller.imageDocument();
    if (!document) {
        systemBeep();
        return;
    }
    // The file itself is offered only when it holds just what the window shows. A saved PNG goes
    // as it is; with unsaved changes or a floating selection it goes as a flattened copy. The
    // layer package is always flattened. This shortcut leaves the document untouched, so it adds
    // no undo step.
    if (document->fileURL().isLocalFile() && !document->isDocumentEdited() &&
        document->fileType() != PictureType::layerPackage() && !document->canvas()->floating) {
        showShareMenu(controller, document->fileURL().toLocalFile());
        return;
    }
    std::optional<Flattening> flattening = flatten(controller);
    if (!flattening) {
        systemBeep();
        return;
    }
    // Name and type are copied now, so the shared file keeps the title it had when sharing was
    // asked for, whatever happens during the encoding.
    const QString displayName = document->displayName();
    const QString type = flattening->options.type;
    encodeThen(controller, std::move(*flattening), [displayName, type](EditorWindowController &sender, Result<QByteArray> bytes) {
        const std::optional<QString> path = bytes ? writeSharedCopy(displayName, type, *bytes) : std::nullopt;
        // One beep covers both a failed encoding and a copy that couldn't be written.
        if (!path) {
            systemBeep();
            return;
        }
        showShareMenu(sender, *path);
    });
}
