#pragma once

#include <QWidget>

// One line of secondary text that shortens with an ellipsis at its end when it gets less room
// than it wants; its tool tip holds the full text. It asks for its full width and makes do
// with a few points, so it is what gives way in a row.
class HintLabel : public QWidget {
    Q_OBJECT

public:
    explicit HintLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
