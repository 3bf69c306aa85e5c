#pragma once

#include "export/BatchConverter.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class BatchView;

// The Batch Convert window: one at a time, holding a converter of its own from when it opens
// until it closes. However it closes, its converter is asked to stop; a run under way still
// finishes its file in hand, and the next open makes a new window and converter.
class BatchWindow : public QWidget {
    Q_OBJECT

public:
    BatchWindow();
    ~BatchWindow() override;

    BatchView *view() const { return m_view; }
    const std::shared_ptr<BatchConverter> &converter() const { return m_converter; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // A window grown by a run comes back inside the screen's visible frame.
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<BatchConverter> m_converter;
    BatchView *m_view = nullptr;
};

// Shows the window, or brings the open one to the front.
void openBatchWindow();
// The open window; none when none is open.
BatchWindow *batchWindow();
