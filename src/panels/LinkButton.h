#pragma once

#include <QAbstractButton>

// A button that looks like a link: its title in the accent colour, no frame, a pointing hand.
// It takes no focus, like every button of the panels.
class LinkButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit LinkButton(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};
