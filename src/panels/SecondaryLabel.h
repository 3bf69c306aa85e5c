#pragma once

#include <QLabel>

// A label in the secondary text colour of the palette it sits in, following a change of
// appearance.
class SecondaryLabel : public QLabel {
    Q_OBJECT

public:
    explicit SecondaryLabel(const QString &text = {}, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void recolour();

    bool m_recolouring = false;
};
