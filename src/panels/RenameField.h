#pragma once

#include <QLineEdit>

#include <functional>

// The in-place name editor of a layer row. It takes the keyboard focus when shown; Return
// keeps the text, Escape cancels, and losing the focus keeps it. `done` runs once, whichever
// comes first. Whoever deletes a field still open calls finish(true) first: a field deleted
// while focused never hears its own focus loss.
class RenameField : public QLineEdit {
    Q_OBJECT

public:
    explicit RenameField(QWidget *parent = nullptr);

    std::function<void(bool keep)> done;

    bool isFinished() const { return m_finished; }
    void finish(bool keep);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_finished = false;
};
