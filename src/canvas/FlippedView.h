#pragma once

#include <QWidget>

// The host of the inline text editor: a plain child covering the canvas. It draws nothing and
// takes no press, so a press beside the editor reaches the canvas (which then ends the
// editing); the keys the editor leaves it stop here, so nothing typed while the editor is open
// reaches the canvas's own keys.
class FlippedView : public QWidget {
    Q_OBJECT

public:
    explicit FlippedView(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};
