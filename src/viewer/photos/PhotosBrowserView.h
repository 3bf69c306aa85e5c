#pragma once

#include "viewer/photos/PhotosBrowserModel.h"

#include <QStackedWidget>

class PhotosBrowserPane;
class PhotosPermissionScreen;
class QPushButton;
class QShortcut;

// The Photos Library window's content, chosen by the model's access: the permission screen
// (unknown or denied) or, once access is granted, the browser. Return and Enter press the
// shown screen's default button through window shortcuts that follow its enabled state; the
// album list and the grid keep their own keys.
class PhotosBrowserView : public QStackedWidget {
    Q_OBJECT
public:
    explicit PhotosBrowserView(PhotosBrowserModel &model, QWidget *parent = nullptr);

    // The browser once made (the first grant), none before.
    PhotosBrowserPane *browser() const { return m_browser; }
    // The permission screen shown now, none while the browser shows.
    PhotosPermissionScreen *permissionScreen() const;
    // The button Return presses now.
    QPushButton *defaultButton() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showAccess();
    void followDefaultButton();

    PhotosBrowserModel &m_model;
    PhotosBrowserPane *m_browser = nullptr;
    QList<QShortcut *> m_returnKeys;
};
