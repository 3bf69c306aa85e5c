// The File menu's metadata, layer-package and export commands, and the side panel's tabs.
#include "editor/EditorWindowController.h"

#include "documents/PanelFallbacks.h"
#include "documents/PanelRegistry.h"
#include "documents/Prompter.h"
#include "documents/SavePanel.h"
#include "editor/PictureSender.h"
#include "editor/SettingToggles.h"
#include "editor/status/EditorStatus.h"
#include "files/EncodeForExport.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/AtomicWrite.h"
#include "platform/Dispatch.h"
#include "platform/codec/PictureType.h"
#include "viewer/TemporaryFolder.h"

#include <QFileInfo>

namespace {

// How an export goes: into the file the panel chose, replacing it (the panel asked), or into a
// free name of the Desktop, never replacing anything.
enum class ExportTarget { chosenFile, freeName };

// Encodes and writes the copy on a background queue; the outcome comes back to the main thread,
// where a failure is shown on `window` while it exists.
void writeInBackground(CanvasSnapshot snapshot, std::optional<ImageMetadata> metadata, ExportOptions options,
                       QString path, ExportTarget target, QPointer<QWidget> window)
{
    Dispatch::async(Dispatch::Priority::userInitiated, [snapshot = std::move(snapshot), metadata = std::move(metadata),
                                                        options = std::move(options), path, target, window] {
        std::optional<Error> failure;
        if (Result<QByteArray> bytes = encodeForExport(snapshot, metadata, options); !bytes) {
            failure = bytes.error();
        } else if (target == ExportTarget::chosenFile) {
            if (Result<void> written = writeFileAtomically(path, *bytes); !written)
                failure = written.error();
        } else {
            const QFileInfo first(path);
            const QString name = first.fileName();
            bool asked = false;
            const Result<QString> written = writeNewFile(
                [&]() {
                    if (!std::exchange(asked, true))
                        return path;
                    return freeFileName(name, options.type, first.absolutePath()).toLocalFile();
                },
                *bytes);
            if (!written)
                failure = written.error();
        }
        if (!failure)
            return;
        // The file named in the message, the reason (the encoder's or the system's) below it;
        // on the editor window while it exists.
        Dispatch::toMain([error = *failure, name = QFileInfo(path).fileName(), window] {
            presentFailure(QStringLiteral("“") + name + QStringLiteral("” couldn’t be exported."), error, window);
        });
    });
}

} // namespace

// ---- The side panel's tabs -------------------------------------------------------------------

void EditorWindowController::showDrawerTab(DrawerTab tab)
{
    m_status->setDrawerTab(tab);
    if (!m_status->panelsHidden()) {
        m_status->setSideOpen(true);
        return;
    }
    m_status->peekOnRight = ToolSettings::shared()->panelOnRight();
    m_status->announce();
    m_status->sidePeek = true;
    m_status->announce();
}

// ---- Metadata --------------------------------------------------------------------------------

void EditorWindowController::showMetadata(QAction *)
{
    showDrawerTab(DrawerTab::info);
}

void EditorWindowController::stripMetadata(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    MetadataStore &store = *document->metadata();
    if (store.value())
        store.apply(std::nullopt, QStringLiteral("Strip Metadata"));
    showDrawerTab(DrawerTab::info);
}

void EditorWindowController::stripLocation(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    document->metadata()->stripLocation();
    showDrawerTab(DrawerTab::info);
}

void EditorWindowController::toggleStripOnSave(QAction *)
{
    flipSettingAndSave(*ToolSettings::shared(), {&ToolSettings::stripOnSave, &ToolSettings::setStripOnSave},
                       QStringLiteral("LMStripOnSave"));
}

// ---- Saving and exporting --------------------------------------------------------------------

void EditorWindowController::savePackage(QAction *)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    document->fileTypeForNextPanel = PictureType::layerPackage();
    document->saveDocumentAs({});
}

void EditorWindowController::exportImage(QAction *)
{
    presentExportSheet();
}

void EditorWindowController::addToPhotos(QAction *)
{
    PictureSender::addToPhotos(*this);
}

void EditorWindowController::share(QAction *)
{
    PictureSender::share(*this);
}

QString EditorWindowController::exportFileName(const QString &displayName, const QString &type)
{
    // A name from outside (a recovery record, a photo's title) may hold "/" or "..": the panel
    // would follow them into another folder. Made one component twice: as given, and with the
    // type's extension, which a name at the length limit makes room for.
    const QString base = removingPathExtension(oneComponentName(displayName, QStringLiteral("Untitled")));
    return oneComponentName(base + QLatin1Char('.') + fileExtensionForType(type), QStringLiteral("Untitled"));
}

void EditorWindowController::exportWithSavePanel(const ExportOptions &options)
{
    ImageDocument *document = m_imageDocument;
    if (m_isClosed || !document)
        return;
    const QString displayName = document->displayName().isEmpty() ? QStringLiteral("Untitled") : document->displayName();
    std::unique_ptr<SavePanel> panel = makeSavePanel();
    if (panel) {
        panel->setAllowedContentTypes({options.type});
        panel->setNameFieldStringValue(exportFileName(displayName, options.type));
        if (document->fileURL().isLocalFile())
            panel->setDirectory(QFileInfo(document->fileURL().toLocalFile()).absolutePath());
        const QPointer<QWidget> page = window();
        panel->setWindow(page);
        const QPointer<EditorWindowController> self(this);
        const bool accepted = panel->run();
        if (self)
            writeExport(accepted, *panel, options, page);
        return;
    }

    const std::optional<QUrl> target = savePanelFallback(displayName, options.type);
    if (!target || !m_imageDocument)
        return;
    CanvasModel &model = *m_imageDocument->canvas();
    writeInBackground(model.snapshot(), m_imageDocument->metadata()->value(), options, target->toLocalFile(),
                      ExportTarget::freeName, nullptr);
}

void EditorWindowController::writeExport(bool accepted, const SavePanel &panel, const ExportOptions &options,
                                         QWidget *window)
{
    ImageDocument *document = m_imageDocument;
    if (!accepted || !panel.url().isLocalFile() || !document)
        return;
    // The picture is taken now, on this thread; only the copy's bytes are made elsewhere.
    writeInBackground(document->canvas()->snapshot(), document->metadata()->value(), options,
                      panel.url().toLocalFile(), ExportTarget::chosenFile, window);
}
