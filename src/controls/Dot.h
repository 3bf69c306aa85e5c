#pragma once

#include <QAbstractButton>
#include <QColor>

// A saved or recent colour in the picker: a 20-point round swatch with a faint outline. Only
// the circle takes clicks; it takes no focus.
class Dot : public QAbstractButton {
    Q_OBJECT

public:
    explicit Dot(const QColor &color, QWidget *parent = nullptr);

    const QColor &color() const { return m_color; }

    QSize sizeHint() const override { return QSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QColor m_color;
};
