#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The one-line card at the bottom of the window that says how to reach the hidden panels. It
// never takes the pointer, so the canvas under it keeps every click. Showing and hiding fade
// in about 0.3 s.
class ModeTip : public QWidget {
    Q_OBJECT

public:
    explicit ModeTip(QWidget *parent);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Distance of its bottom edge from the parent's bottom.
    int bottomPadding() const { return m_bottom; }
    void setBottomPadding(int padding);
    // Wanted on screen (it may still be fading in or out).
    bool isWanted() const { return m_wanted; }
    void setWanted(bool wanted, bool animated);

    QSize sizeHint() const override;
    // Lays itself bottom-centre in its parent.
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_text;
    int m_bottom = 24;
    bool m_wanted = false;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPointer<QPropertyAnimation> m_fade;
};
