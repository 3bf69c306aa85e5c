#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

#include <functional>

#include <QColorDialog>

// A small button showing a colour; a click opens the colour dialog over its window, without an
// opacity control. Each colour the user moves to is handed to `onChange` at once, opaque; cancelling
// the dialog hands back the colour it opened with. The well itself shows what it is told.
class ColorWell : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorWell(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // The colour dialog while it is open.
    QColorDialog *dialog() const { return m_dialog; }

    std::function<void(const QColor &)> onChange;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openDialog();

    QColor m_color = Qt::white;
    QPointer<QColorDialog> m_dialog;
};
