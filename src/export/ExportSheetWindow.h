#pragma once

#include <QDialog>

class ExportSheet;
class ExportState;

// The window the export sheet shows in: a window-modal child of the editor window's page (so
// it blocks that window as a sheet does), titled, without a close button, as large as the sheet
// and following it as rows come and go. A close request from the window manager counts as
// Cancel. It owns the state and the sheet.
class ExportSheetWindow : public QDialog {
    Q_OBJECT

public:
    ExportSheetWindow(ExportState *state, QWidget *page);

    ExportSheet *sheet() const { return m_sheet; }
    ExportState *state() const { return m_state; }

    // Hides the window for good and deletes it once control is back in the event loop.
    void end();

    // Escape, the window manager's close: the sheet's Cancel.
    void reject() override;

private:
    ExportState *m_state;
    ExportSheet *m_sheet;
    bool m_ended = false;
};
