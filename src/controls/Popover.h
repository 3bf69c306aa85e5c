#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

// A small pop-up card next to the control that opened it, a little arrow pointing at the
// control: a colour picker, the look card, the stamp picker. It holds the pointer and the
// keyboard while it shows (a Qt::Popup); a click outside closes it without reaching what lies
// below, so clicking the opener again just closes it. Escape closes it too. Its content is
// made when it opens and goes when it closes; then it tells `closed` and deletes itself.
// Its window parent is the opener's window, which tells whether a popover is open by the
// class name (see EdgeWatcher).
class Popover : public QWidget {
    Q_OBJECT

public:
    // The side of the anchor the card stands at.
    enum class Side { bottom, leading, trailing };
    using ContentMaker = std::function<QWidget *()>;

    // Opens at `side` of the opener's rect.
    static Popover *open(QWidget &opener, Side side, const ContentMaker &content);
    // Opens at `side` of `anchor`, a rect of `opener` (the canvas popover's 1 × 1 point).
    static Popover *open(QWidget &opener, const QRect &anchor, Side side, const ContentMaker &content);

    QWidget *content() const { return m_content; }
    Side side() const { return m_side; }
    // Where the arrow's tip touches the anchor, in global points.
    QPoint arrowTip() const { return m_tip; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Popover(QWidget &opener, Side side);
    void place(const QRect &anchorOnScreen);
    QPainterPath shape() const;

    Side m_side;
    QPointer<QWidget> m_content;
    QPoint m_tip;
    QPoint m_tipLocal;
    bool m_closing = false;
};
