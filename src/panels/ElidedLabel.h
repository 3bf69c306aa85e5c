#pragma once

#include <QWidget>

// One line of text cut with an ellipsis where it does not fit. It asks for no width of its
// own, so a long text never widens what holds it.
class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The text as drawn at the current width.
    QString shownText() const;
    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);
    // Where the ellipsis goes; at the end unless told otherwise.
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_colour;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};
