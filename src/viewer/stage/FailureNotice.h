#pragma once

#include <QWidget>

// "This video can't be played" with a warning sign, on a card. Clicks go through it to the
// video below.
class FailureNotice : public QWidget {
    Q_OBJECT
public:
    static const QString text;

    explicit FailureNotice(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
