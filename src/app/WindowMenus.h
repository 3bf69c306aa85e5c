#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class PlainWindowResponder;
class QMenu;
class QMenuBar;
class QWidget;

// Puts the application's menus in every window the program shows. A main window (an editor
// frame, the Photos Library window) gets a menu bar of its own holding the one menu tree; every
// other non-modal window of the program (Settings, About, Credits, File Types, Batch Convert …)
// gets the bar's keys, and answers Close, Minimize and Zoom for itself, so Ctrl+Q, Ctrl+, or
// Ctrl+O work wherever the program is in front. F10 opens a bar's first menu. A modal dialog
// gets nothing: its own buttons are the only way out of it. Main thread only.
class WindowMenus : public QObject {
    Q_OBJECT
public:
    explicit WindowMenus(QList<QMenu *> menus, QObject *parent = nullptr);
    ~WindowMenus() override;

    // A bar with the menus for a main window; the caller places it.
    QMenuBar *makeBar(QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowShown(QWidget *window);
    void giveBar(QWidget *window);
    void giveKeys(QWidget *window);

    QList<QMenu *> m_menus;
    QHash<QWidget *, std::shared_ptr<PlainWindowResponder>> m_responders;
};
