// The stamp commands: choosing a stamp, saving what is selected as a new one, and importing a
// picture file as one.
#include "editor/EditorWindowController.h"

#include "canvas/CanvasView.h"
#include "documents/BackgroundReading.h"
#include "documents/DocumentController.h"
#include "documents/OpenPanel.h"
#include "documents/PanelFallbacks.h"
#include "documents/PanelRegistry.h"
#include "documents/Prompter.h"
#include "editor/ActionPayload.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/StampStore.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/MemoryBudget.h"
#include "platform/codec/PictureDecoder.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The stamp being edited on the canvas keeps the current stamp out of reach: choosing one then
// restyles that object instead.
bool editingStampObject()
{
    return ToolSettings::shared()->objectKind() == Tool::stamp;
}

bool hasSomethingSelected(const CanvasModel &model)
{
    // A pixel selection, a floating selection or at least one selected object is enough.
    return model.selection || model.floating || !model.selectedObjects().isEmpty();
}

void showSheet(QWidget *window, const QString &message, const QString &informativeText)
{
    // A message with a single OK button, attached to the given window. The callers test m_isClosed
    // first, so a closed editor shows none.
    Alert alert;
    alert.message = message;
    alert.informativeText = informativeText;
    alert.buttons = {QStringLiteral("OK")};
    alert.window = window;
    Prompter::shared().run(alert);
}

// The picture of a file as stamp art; none when the file cannot be read or decoded, holds no
// frame, or gives no art.
std::optional<StampArt> stampArtFromFile(const QString &path)
{
    QFile file(path);
    // The size is tested before anything is read, so a file larger than half the memory budget is
    // refused without being loaded. The other half leaves room for the decoded picture.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MemoryBudget::bytes() / 2)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const Result<DecodedPicture> decoded = decodePicture(bytes);
    if (!decoded || decoded->frames.isEmpty())
        return std::nullopt;
    // Only the first frame is used, so an animation becomes a still stamp. The test for an empty
    // list above is what makes first() valid.
    return StampArt::fromPicture(decoded->frames.first().image);
}

} // namespace

void EditorWindowController::chooseStamp(QAction *sender)
{
    // The art travels with the menu item; an item without any leaves both the tool and the current
    // stamp alone.
    const std::optional<StampArt> art = ActionPayload::stamp(sender);
    if (!art)
        return;
    ToolSettings &settings = *ToolSettings::shared();
    // The tool changes only when no stamp object is being edited, so that the object stays the
    // target of the stamp set below.
    if (!editingStampObject())
        settings.setTool(Tool::stamp);
    settings.setStamp(*art);
}

void EditorWindowController::saveStampShape(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    // The model's answer is passed on even when it is empty; saveStamp tells nothing selected
    // apart from an outline that cannot become a stamp.
    saveStamp(document->canvas()->stampFromSelection(),
              QStringLiteral("This outline has too many corners for a stamp. Save it as a picture instead."));
}

void EditorWindowController::saveStampPicture(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    CanvasModel &model = *document->canvas();
    // Stays empty when nothing is selected, when the rendered image is null, or when the image
    // gives no art. saveStamp sorts these out and picks the message.
    std::optional<StampArt> art;
    if (hasSomethingSelected(model))
        // Objects alone give the objects rendered; pixels give the selected pixels.
        if (const QImage image = model.selectionImage(false); !image.isNull())
            art = StampArt::fromPicture(image);
    saveStamp(art, QStringLiteral("The selection could not be turned into a picture."));
}

void EditorWindowController::saveStamp(const std::optional<StampArt> &art, const QString &failureText)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    // This test must come before the one on the art. With nothing selected the art is empty too,
    // and the other order would blame the outline or the picture.
    if (!hasSomethingSelected(*document->canvas())) {
        // A closed window gets no message, but the command still ends here.
        if (!m_isClosed)
            showSheet(window(), QStringLiteral("Nothing is selected."),
                      QStringLiteral("Select part of the picture, or pick text and shapes with the Move tool, and "
                                     "try again."));
        return;
    }
    if (!art) {
        if (!m_isClosed)
            showSheet(window(), QStringLiteral("That didn't work."), failureText);
        return;
    }
    addStamp(*art);
}

void EditorWindowController::addStamp(const StampArt &art)
{
    // The stamp counts as saved only if the store accepts it. On failure the store's own message
    // is shown, or a general sentence when that message is empty, and the current stamp stays as
    // it was.
    if (const Result<void> added = StampStore::shared().add(art); !added) {
        if (!m_isClosed)
            showSheet(window(),
                      added.error().message.isEmpty() ? QStringLiteral("The stamp couldn’t be saved.")
                                                      : added.error().message,
                      QString());
        return;
    }
    m_status->setNote(QStringLiteral("Saved to My Stamps"));
    // The new stamp becomes the current one, ready to use. While a stamp object is being edited
    // this is skipped, because setting the stamp would restyle that object.
    if (!editingStampObject())
        ToolSettings::shared()->setStamp(art);
}

void EditorWindowController::importStamp(QAction *)
{
    std::unique_ptr<OpenPanel> panel = makeOpenPanel();
    // No panel could be made, so this uses runAlert and ends before any of the panel's options are
    // touched.
    if (!panel) {
        runAlert(QStringLiteral("The system could not show the window for choosing files."),
                 QStringLiteral("If this keeps happening, restarting the computer may help."), {QStringLiteral("OK")});
        return;
    }
    if (m_isClosed)
        return;
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setAllowedContentTypes({QStringLiteral("public.image")});
    panel->setMessage(QStringLiteral("Choose a small picture, best with a see-through background."));
    panel->setWindow(window());
    // The controller may be destroyed while the panel runs. The guarded pointer is tested before
    // any member is used again; the panel itself is a local and outlives the call.
    const QPointer<EditorWindowController> self(this);
    const bool accepted = panel->run();
    if (self)
        importStampFile(accepted, *panel);
}

void EditorWindowController::importStampFile(bool accepted, const OpenPanel &panel)
{
    if (!accepted || panel.urls().isEmpty())
        return;
    // The panel allows one choice, so the first address is the whole answer.
    const QUrl url = panel.urls().first();
    const QString name = QFileInfo(url.path()).fileName();
    const QPointer<EditorWindowController> self(this);
    // The one ending for all three routes: an address that is not a local file, a direct read and
    // a background read. It holds copies of the guarded pointer and the name, because the
    // background read may call it after this method has returned.
    const auto finish = [self, name](const std::optional<StampArt> &art) {
        if (!self)
            return;
        if (art) {
            // If the window closed during the reading, the art is dropped without a word.
            if (!self->m_isClosed)
                self->addStamp(*art);
            return;
        }
        // After the panel has gone: the sheet needs the window to itself.
        Dispatch::toMain([self, name] {
            // Tested again, since the window can close between the queuing of this block and its
            // run.
            if (self && !self->m_isClosed)
                showSheet(self->window(), QStringLiteral("“") + name + QStringLiteral("” could not be read."),
                          QStringLiteral("Choose another picture."));
        });
    };
    if (!url.isLocalFile()) {
        finish(std::nullopt);
        return;
    }
    const DocumentController *controller = m_imageDocument ? m_imageDocument->documentController() : nullptr;
    // Read on the spot when there is no document, when it has no controller, or when that
    // controller does not read in the background.
    if (!controller || !controller->readsInBackground()) {
        finish(stampArtFromFile(url.toLocalFile()));
        return;
    }
    // Decoded on a worker, as files opened are; Cancel of its progress imports nothing.
    readInBackground<std::optional<StampArt>>(
        this, OpenProgress::message(name), [path = url.toLocalFile()] { return stampArtFromFile(path); },
        [finish](std::optional<std::optional<StampArt>> art) {
            // The outer optional is empty when the reading was cancelled, and nothing follows. The
            // inner one is empty when the file gave no art, and finish then shows the message.
            if (art)
                finish(*art);
        });
}
