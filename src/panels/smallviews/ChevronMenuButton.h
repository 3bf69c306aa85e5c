#pragma once

#include <QRectF>
#include <QToolButton>

// A borderless menu button of the panels: its title followed by the drawn "chevron.down"
// symbol, the pair centred, opening its menu on a press. The style's own menu arrow is never
// drawn: at small sizes it reads as an underscore. Title and chevron take the button text
// colour of the button's state, so both fade together while it is disabled.
class ChevronMenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit ChevronMenuButton(const QString &title, QWidget *parent = nullptr);

    // The chevron's square, in the button's coordinates.
    QRectF chevronRect() const;
    // Where the title is drawn, in the button's coordinates.
    QRectF titleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double chevronSide = 10;
    static constexpr double gap = 4;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double contentWidth() const;
};
