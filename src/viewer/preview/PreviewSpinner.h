#pragma once

#include <QWidget>

class QTimer;

// A small spinning ring: the preview is still reading its file.
class PreviewSpinner : public QWidget {
    Q_OBJECT
public:
    explicit PreviewSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};
