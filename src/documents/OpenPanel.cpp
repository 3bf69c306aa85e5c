/*
 * Sets up a QFileDialog from the panel's flags, waits for the user and keeps the choice in m_urls.
 * run() picks the kind of dialog first and passes it to makeDialog, then adds filters, modes and
 * texts before it blocks in exec(). Files and folders together go through FilesAndFoldersDialog,
 * whose result comes from chosenUrls() instead of selectedUrls(). A message also becomes a label
 * in the dialog's own grid.
 */
#include "documents/OpenPanel.h"

#include "documents/FilesAndFoldersDialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace {

// The message stands above the browser, where the dialog's own title bar may not show it.
void showMessage(QFileDialog *dialog, const QString &message)
{
    auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
    if (!grid)
        return;
    struct Placed {
        QLayoutItem *item;
        int row, column, rows, columns;
    };
    QList<Placed> placed;
    // QGridLayout cannot insert a row, so the items are taken out and put back one row lower. The
    // position has to be read before takeAt(0), which removes the item and moves the next one to
    // index 0.
    while (grid->count() > 0) {
        int row = 0, column = 0, rows = 1, columns = 1;
        grid->getItemPosition(0, &row, &column, &rows, &columns);
        placed.append({grid->takeAt(0), row, column, rows, columns});
    }
    const int columnCount = std::max(1, grid->columnCount());
    for (const Placed &p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rows, p.columns);
    auto *label = new QLabel(message, dialog);
    label->setObjectName(QStringLiteral("message"));
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, columnCount);
}

} // namespace

OpenPanel::OpenPanel(QObject *parent)
    : FilePanel(parent)
{
}

bool OpenPanel::run()
{
    // Files and folders at once need a dialog that returns a selected folder as it is.
    const bool filesAndFolders = m_directories && m_files;
    auto *openDialog = filesAndFolders ? new FilesAndFoldersDialog(window()) : new QFileDialog(window());
    makeDialog(openDialog);
    // With several types, one filter of them all comes first: every file that opens shows at once.
    if (const QStringList filters = nameFilters(); filters.size() > 1) {
        QStringList patterns;
        for (const QString &filter : filters) {
            // Searching from the end skips brackets in the type's name. In "PNG (*.png *.jpg)"
            // open is 4 and the size 17, so mid(5, 11) gives "*.png *.jpg".
            const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
            if (open >= 0 && filter.endsWith(QLatin1Char(')')))
                patterns << filter.mid(open + 1, filter.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        patterns.removeDuplicates();
        openDialog->setNameFilters(QStringList{QStringLiteral("All readable files (") + patterns.join(QLatin1Char(' ')) +
                                               QLatin1Char(')')} + filters);
    }
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (m_directories && !m_files) {
        openDialog->setFileMode(QFileDialog::Directory);
        openDialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else if (!filesAndFolders) {
        openDialog->setFileMode(m_multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    openDialog->setOption(QFileDialog::ReadOnly, !m_createDirectories);
    if (!m_message.isEmpty()) {
        openDialog->setWindowTitle(m_message);
        showMessage(openDialog, m_message);
    }
    if (!m_prompt.isEmpty())
        openDialog->setLabelText(QFileDialog::Accept, m_prompt);
    // Cancelling leaves m_urls as it was, so urls() belongs to this run only after true.
    if (openDialog->exec() != QDialog::Accepted)
        return false;
    if (auto *both = qobject_cast<FilesAndFoldersDialog *>(openDialog)) {
        m_urls = both->chosenUrls();
        if (!m_multiple && m_urls.size() > 1)
            m_urls = m_urls.mid(0, 1);
    } else {
        m_urls = openDialog->selectedUrls();
    }
    return !m_urls.isEmpty();
}
