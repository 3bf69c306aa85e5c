#pragma once

#include "panels/EditorActions.h"

#include <QWidget>

class DefaultsStore;
class LinkButton;
class QLabel;
class QPushButton;

// The start screen over the canvas of an empty first window: open a picture, browse a folder,
// start drawing, open the photo library, or go back to the folder of the last picture. It
// stays centred in its parent. The canvas keeps the keyboard focus (so typing a tool key still
// works), and Return or keypad Enter open a picture for as long as the card shows. Drops are
// left to the window, so a picture dropped on the card opens like one dropped anywhere else.
class WelcomeCard : public QWidget {
    Q_OBJECT

public:
    // The last picture is read from `store`, the running program's defaults when none.
    WelcomeCard(EditorActions actions, QWidget *parent, const DefaultsStore *store = nullptr);

    QPushButton *openButton() const { return m_open; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *drawButton() const { return m_draw; }
    LinkButton *photosLink() const { return m_photos; }
    // The "Back to" link, hidden without a last picture.
    LinkButton *backLink() const { return m_back; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void centre();
    void refreshColours();
    void refreshBackLink();

    const EditorActions m_actions;
    const DefaultsStore *m_store;
    QPushButton *m_open;
    QPushButton *m_browse;
    QPushButton *m_draw;
    QLabel *m_hint;
    LinkButton *m_photos;
    LinkButton *m_back;
};
