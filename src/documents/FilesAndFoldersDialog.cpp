/*
 * The filtered selection is stored before the dialog closes; with nothing left it stays open.
 */
#include "documents/FilesAndFoldersDialog.h"

#include <QFileInfo>

FilesAndFoldersDialog::FilesAndFoldersDialog(QWidget *parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
}

void FilesAndFoldersDialog::accept()
{
    QList<QUrl> chosen;
    for (const QUrl &url : selectedUrls())
        if (!url.isLocalFile() || QFileInfo::exists(url.toLocalFile()))
            chosen << url;
    if (chosen.isEmpty())
        return;
    m_chosen = chosen;
    // Calling QFileDialog::accept here would enter a selected folder.
    QDialog::accept();
}
