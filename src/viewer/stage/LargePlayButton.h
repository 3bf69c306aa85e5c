#pragma once

#include <QAbstractButton>

// The large play button over a video resting at its start: a white triangle on a white disc
// at 22 %, 64 points, no bezel.
class LargePlayButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 64;

    explicit LargePlayButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
