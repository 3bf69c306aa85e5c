#pragma once

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QWidget>

// A colour swatch that opens the colour dialog (without opacity) when clicked and tells of the
// colour chosen there, always opaque. Setting the colour from outside is silent.
class ColorWell : public QWidget {
    Q_OBJECT

public:
    explicit ColorWell(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // The dialog while it is open.
    QColorDialog *dialog() const { return m_dialog; }

    QSize sizeHint() const override { return QSize(44, 22); }

Q_SIGNALS:
    void colorPicked(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void openDialog();

    QColor m_color = Qt::white;
    QPointer<QColorDialog> m_dialog;
};
