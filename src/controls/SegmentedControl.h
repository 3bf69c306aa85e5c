#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of segments of which one is chosen: checkable buttons of equal width in an exclusive
// group. A title that does not fit its segment is elided; the control keeps its width. It
// takes no focus.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(const QStringList &titles, int width, QWidget *parent = nullptr);

    int currentIndex() const;
    // From outside: no indexChosen.
    void setCurrentIndex(int index);
    QAbstractButton *segment(int index) const;
    // The title as shown (elided where it does not fit).
    QString shownTitle(int index) const;

Q_SIGNALS:
    // The user chose a segment.
    void indexChosen(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elideTitles();

    QStringList m_titles;
    QButtonGroup *m_group;
};
