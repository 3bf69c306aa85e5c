#pragma once

#include "viewer/photos/PhotosBrowserModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

// What the Photos Library window shows before it may read the library: the accent's photo
// symbol, a title, a message and two buttons (the first the default), as a column in the
// middle of the window. The unknown screen asks for access; the denied one shows the
// library's folder. Both offer "Import from Photos…".
class PhotosPermissionScreen : public QWidget {
    Q_OBJECT
public:
    PhotosPermissionScreen(PhotosBrowserModel::Access access, PhotosBrowserModel &model, QWidget *parent = nullptr);

    static QString title(PhotosBrowserModel::Access access);
    static QString message(PhotosBrowserModel::Access access);

    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *defaultButton() const { return m_first; }
    QPushButton *importButton() const { return m_import; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshColours();

    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_first;
    QPushButton *m_import;
};
