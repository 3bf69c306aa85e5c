#pragma once

#include "platform/Result.h"
#include "platform/photos/PhotoEditing.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class PhotoEditingController;
class QAction;
class QLabel;

class QPushButton;

// The window a photo is edited in: the editor's view under a bar with "Cancel" at the left and
// "Done" at the right, and an Edit menu whose commands go to the editor. Cancel (also the
// window's close button) asks before discarding a changed photo; Done has the editor render
// its output and hands it to the commit, keeping the session open when either fails. The
// window never ends while an answer is outstanding.
class PhotoEditingHost : public QMainWindow {
    Q_OBJECT
public:
    enum class Outcome { done, cancelled };
    Q_ENUM(Outcome)
    // Commits an output; the completion may run on any thread.
    using Commit = std::function<void(PhotoEditingOutput output, std::function<void(Result<void>)> completion)>;

    PhotoEditingHost(PhotoEditingController &controller, const QString &photoName, Commit commit,
                     QWidget *parent = nullptr);
    // Takes the editor's view out of the window: the view belongs to the controller.
    ~PhotoEditingHost() override;

    bool isSaving() const { return m_saving; }

    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *doneButton() const { return m_done; }
    QLabel *savingLabel() const { return m_savingLabel; }
    // The alert on screen, if any (the cancel question or the save failure).
    QMessageBox *alert() const { return m_alert; }

    static QString windowTitleFor(const QString &photoName);
    // An alert's message about the photo: "“IMG_1.jpg” " and the rest, "The photo " and the
    // rest for a photo without a name.
    static QString failureText(const QString &photoName, const QString &rest);

Q_SIGNALS:
    // The session ended: the photo was committed, or the edit was discarded.
    void ended(PhotoEditingHost::Outcome outcome);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void refreshUndoState();
    void requestCancel();
    void cancelNow();
    void requestDone();
    void finished(std::optional<PhotoEditingOutput> output);
    void committed(Result<void> result);
    void showFailure(const QString &reason);
    void setSaving(bool saving);
    void end(Outcome outcome);
    bool ownsKey(const QObject *watched, const QKeyEvent &key) const;

    PhotoEditingController &m_controller;
    Commit m_commit;
    const QString m_photoName;
    QPointer<QWidget> m_view;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_done = nullptr;
    QLabel *m_savingLabel = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QList<QAction *> m_editActions;
    QPointer<QMessageBox> m_alert;
    bool m_saving = false;
    bool m_ended = false;
};
