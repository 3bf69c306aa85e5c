#pragma once

#include <QGuiApplication>
#include <QPalette>
#include <QRectF>
#include <QWidget>

class QPainter;

// The background of a list item that can be chosen: the card colour outlined by the border
// colour, or, selected, a faint accent outlined by a heavier accent line. The outline lies
// wholly inside `rect`.
void paintSelectableCard(QPainter &painter, const QRectF &rect, bool selected, double radius,
                         const QPalette &palette = QGuiApplication::palette());

// A container that paints that background behind its children.
class SelectableCard : public QWidget {
public:
    explicit SelectableCard(double radius, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    double radius() const { return m_radius; }
    void setRadius(double radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    bool m_selected = false;
};
