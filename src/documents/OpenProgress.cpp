/*
 * Holds back a progress sheet behind a single-shot timer that starts with the object. An open that
 * ends sooner destroys the object and its timer, so nothing flashes up. Once the timer fires,
 * show() builds the dialog and routes its ways of being dismissed through QDialog::rejected to the
 * cancel callback.
 */
#include "documents/OpenProgress.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

OpenProgress::OpenProgress(const QString &text, std::function<void()> cancelled, QObject *parent)
    : QObject(parent), m_text(text), m_cancelled(std::move(cancelled))
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(delayMs);
    connect(&m_delay, &QTimer::timeout, this, &OpenProgress::show);
    m_delay.start();
}

OpenProgress::~OpenProgress()
{
    // The pointer is null when the sheet was never shown or went with its parent window.
    // deleteLater matters because this destructor may run inside the sheet's own rejected signal.
    if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
    }
}

QString OpenProgress::message(const QString &fileName)
{
    return QStringLiteral("Opening “%1”…").arg(fileName);
}

QString OpenProgress::windowTitle()
{
    return QStringLiteral("Opening");
}

void OpenProgress::show()
{
    QWidget *window = QApplication::activeWindow();
    auto *sheet = new QDialog(window);
    sheet->setObjectName(QStringLiteral("openProgress"));
    if (window) {
        sheet->setWindowModality(Qt::WindowModal);
    } else {
        sheet->setWindowTitle(windowTitle());
        sheet->setWindowModality(Qt::NonModal);
    }
    auto *layout = new QVBoxLayout(sheet);
    auto *label = new QLabel(m_text, sheet);
    label->setObjectName(QStringLiteral("openProgressMessage"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *bar = new QProgressBar(sheet);
    bar->setRange(0, 0);  // how long the decoder takes cannot be told
    bar->setTextVisible(false);
    layout->addWidget(bar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, sheet);
    layout->addWidget(buttons);
    sheet->setMinimumWidth(360);
    // Cancel, Escape and the window's close button all call the open off.
    connect(sheet, &QDialog::rejected, this, [this] {
        // The callback is moved to a local first: a second rejection finds it empty, and it stays
        // alive even if calling it destroys this object.
        if (std::function<void()> cancelled = std::exchange(m_cancelled, {}))
            cancelled();
    });
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    m_sheet = sheet;
    sheet->show();
}
