#pragma once

#include "panels/EditorActions.h"

#include <QPointer>
#include <QWidget>

class EditorStatus;
class QLabel;
class QPushButton;

// A plain strip over the bottom of the canvas while an adjustment is open: the kind's title
// and "Cancel", which ends adjusting without applying. It stands in for the adjust card, so
// that an open adjustment can always be left.
class AdjustStrip : public QWidget {
    Q_OBJECT

public:
    // Lies over the bottom edge of `host`, following its size.
    AdjustStrip(EditorStatus &status, EditorActions::AdjustAction adjust, QWidget *host);

    QLabel *titleLabel() const { return m_title; }
    QPushButton *cancelButton() const { return m_cancel; }

    static constexpr int stripHeight = 44;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void place();

    EditorStatus &m_status;
    EditorActions::AdjustAction m_adjust;
    QPointer<QWidget> m_host;
    QLabel *m_title;
    QPushButton *m_cancel;
};
