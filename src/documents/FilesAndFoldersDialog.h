#pragma once

#include <QFileDialog>

// A file dialog that chooses files and folders together. In ExistingFiles mode Qt's dialog
// walks into a selected folder on "Open" instead of returning it; this one accepts the
// selection as it stands, while a double click still enters a folder.
class FilesAndFoldersDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit FilesAndFoldersDialog(QWidget *parent = nullptr);

    // What was selected when the dialog was accepted, in the order it lists them.
    QList<QUrl> chosenUrls() const { return m_chosen; }

public Q_SLOTS:
    void accept() override;

private:
    QList<QUrl> m_chosen;
};
