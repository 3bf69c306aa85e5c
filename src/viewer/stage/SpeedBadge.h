#pragma once

#include <QWidget>

// The speed of the control bar ("▶▶ 2×", "◀◀ 3×") on an accent capsule.
class SpeedBadge : public QWidget {
    Q_OBJECT
public:
    explicit SpeedBadge(QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
