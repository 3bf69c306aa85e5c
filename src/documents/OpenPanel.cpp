#include "documents/OpenPanel.h"

#include <QFileDialog>

OpenPanel::OpenPanel(QObject *parent)
    : FilePanel(parent)
{
}

bool OpenPanel::run()
{
    auto *openDialog = new QFileDialog(window());
    makeDialog(openDialog);
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (m_directories && !m_files) {
        openDialog->setFileMode(QFileDialog::Directory);
        openDialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        openDialog->setFileMode(m_multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!m_message.isEmpty())
        openDialog->setWindowTitle(m_message);
    if (!m_prompt.isEmpty())
        openDialog->setLabelText(QFileDialog::Accept, m_prompt);
    if (openDialog->exec() != QDialog::Accepted)
        return false;
    m_urls = openDialog->selectedUrls();
    return !m_urls.isEmpty();
}
