/*
 * Hosts the export sheet in a dialog and, through install(), connects it to the editor's export
 * command. The hook snapshots the document, opens the dialog and returns; the sheet's callbacks
 * later close it, and an export then continues to the save panel from the event loop.
 */
#include "export/ExportSheetWindow.h"

#include "controls/ComboPopupEscape.h"
#include "documents/ImageDocument.h"
#include "editor/EditorWindowController.h"
#include "export/ExportSheet.h"
#include "export/ExportState.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

ExportSheetWindow::ExportSheetWindow(ExportState *state, QWidget *page)
    : QDialog(page, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_state(state)
{
    setWindowTitle(QStringLiteral("Export / Convert"));
    setWindowModality(Qt::WindowModal);
    ComboPopupEscape::install();
    // The hook creates the state without a parent, so this is where it gets an owner. It must not
    // be null.
    m_state->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Sized by the sheet: it grows and shrinks as rows come and go.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_sheet = new ExportSheet(m_state, this);
    layout->addWidget(m_sheet);
}

void ExportSheetWindow::end()
{
    if (std::exchange(m_ended, true))
        return;
    // Calls the base class's done() because reject() here means Cancel, which leads back to end().
    QDialog::done(QDialog::Rejected);
    // Deletion has to wait: end() is called from callbacks that the sheet, a child of this window,
    // still holds.
    deleteLater();
}

void ExportSheetWindow::reject()
{
    if (!m_ended)
        m_sheet->cancel();
}

void ExportSheet::install()
{
    EditorWindowController::setExportHook([](EditorWindowController &controller, const ExportOptions &options) {
        ImageDocument *document = controller.imageDocument();
        QWidget *page = controller.window();
        if (!document || !page)
            return;
        auto *state = new ExportState(document->canvas()->snapshot(), document->metadata()->value(), options);
        auto *window = new ExportSheetWindow(state, page);

        // Both callbacks hold the sheet's window, the editor window and the controller weakly.
        const QPointer<ExportSheetWindow> sheetWindow(window);
        const QPointer<QWidget> editorWindow(page);
        const QPointer<EditorWindowController> self(&controller);
        window->sheet()->onCancel = [sheetWindow, editorWindow] {
            if (sheetWindow && editorWindow)
                sheetWindow->end();
        };
        window->sheet()->onExport = [sheetWindow, editorWindow, self](const ExportOptions &chosen) {
            if (sheetWindow && editorWindow)
                sheetWindow->end();
            if (!self)
                return;
            // Next turn, with the sheet gone: the save panel never opens over it.
            QTimer::singleShot(0, self.data(), [self, sheetWindow, chosen] {
                // The deferred deletion may already have happened; the weak pointer is then null
                // and delete does nothing.
                delete sheetWindow.data();
                if (self)
                    self->exportWithSavePanel(chosen);
            });
        };
        window->open();
    });
}
