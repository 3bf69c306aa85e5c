#pragma once

#include <QAbstractButton>
#include <QString>

// The round symbol button of the panels and bars: a circle of `size` points holding a drawn
// symbol, accent-filled with a white symbol while selected, tinted while the pointer is over
// it, faded while disabled. Only the circle counts: a click or hover in a corner is none. It
// never takes the keyboard focus, so clicking it leaves the typing where it was.
class CoinButton : public QAbstractButton {
    Q_OBJECT

public:
    CoinButton(const QString &symbol, int size, const QString &help, QWidget *parent = nullptr);

    int coinSize() const { return m_size; }
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The tool tip and the accessible name.
    QString help() const { return m_help; }
    void setHelp(const QString &help);

    // The pointer is over the circle (kept while disabled, shown only while enabled).
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool insideCircle(QPointF point) const;
    void setHovering(bool hovering);

    QString m_symbol;
    int m_size;
    QString m_help;
    bool m_selected = false;
    bool m_hovering = false;
};
