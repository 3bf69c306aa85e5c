#pragma once

#include <QList>
#include <QWidget>

class CoinButton;

// The arrangement buttons shown while objects are edited: Bring to Front and Send to Back, the
// six alignments (with the canvas while one object is edited) and, from three objects, the two
// even spacings. They only send the commands their menu items send, with the same tags.
class AlignButtons : public QWidget {
    Q_OBJECT

public:
    explicit AlignButtons(int count, QWidget *parent = nullptr);

    int count() const { return m_count; }
    // Retitles and shows or hides the buttons in place.
    void setCount(int count);

    // front, back; the alignments in case order; across, down.
    QList<CoinButton *> orderButtons() const { return m_order; }
    QList<CoinButton *> alignButtons() const { return m_align; }
    QList<CoinButton *> spacingButtons() const { return m_spacing; }

private:
    int m_count = -1;
    QList<CoinButton *> m_order;
    QList<CoinButton *> m_align;
    QList<CoinButton *> m_spacing;
};
