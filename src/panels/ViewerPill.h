#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class EditorStatus;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The short-lived badge at the bottom of the canvas that shows the window's note ("This is the
// last picture"). Every note shows it at once and it fades out 2.5 s after the latest one;
// clearing the note hides it at once. It never takes the pointer: clicks reach the canvas.
class ViewerPill : public QWidget {
    Q_OBJECT

public:
    ViewerPill(EditorStatus &status, QWidget *parent);

    // Shown and holding a note (it draws nothing otherwise).
    bool isShown() const { return m_shown; }
    bool isFading() const;
    double opacity() const;
    // The text as drawn, elided in the middle when it does not fit.
    QString shownText() const;

    // Takes the status's current note: shows it, or hides at once when there is none.
    void showNote();
    // The check 2.5 s after note `round`: fades out unless a newer note came.
    void hideIfLatest(int round);

    QSize sizeHint() const override;

    // Room kept free under the pill at the bottom of the canvas (a video's control bar), at
    // least the pill's own margin.
    void setBottomClearance(int pixels);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();
    int maximumPillWidth() const;

    EditorStatus &m_status;
    QString m_text;
    int m_clearance = 0;
    bool m_shown = false;
    int m_round = 0;
    QGraphicsOpacityEffect *m_opacity;
    QPointer<QPropertyAnimation> m_fade;
};
