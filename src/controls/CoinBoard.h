#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <variant>
#include <vector>

class ToolSettings;

// The palette of colour coins: 33 fixed coins (11 columns of three shades, one of them
// transparent) and, under "My Colors", 22 slots for the user's own colours. One click applies
// a coin: the button and the keys choose the colour it sets (left, right, text or back fill);
// clicks on the slots also save and remove colours. The coins equal to the left and right
// colours carry a solid and a dashed ring. In a menu it acts on the release and closes the
// menus after applying a colour.
class CoinBoard : public QWidget {
    Q_OBJECT

public:
    // A fixed coin (none: the transparent coin) or slot k of the user's colours.
    struct Fixed {
        std::optional<QColor> color;
    };
    struct Custom {
        int slot;
    };
    using Cell = std::variant<Fixed, Custom>;

    static constexpr int columns = 11;
    // 246 × 132: 22 points a column, with room for the title and the two rows of slots.
    static QSize boardSize();
    // 11 columns of three optional colours, top to bottom.
    static const std::vector<std::vector<std::optional<QColor>>> &coinPalette();
    // Every coin and slot with its rectangle, palette first.
    static const std::vector<std::pair<QRectF, Cell>> &cells();
    // The cell whose rectangle grown by 1.5 holds the point (a point on a maximum edge
    // belongs to the next cell); none in the title strip and the margin.
    static std::optional<Cell> cellAt(QPointF point);

    explicit CoinBoard(ToolSettings &settings, QWidget *parent = nullptr);

    // The colour a cell applies; none for an empty slot.
    std::optional<QColor> colorOf(const Cell &cell) const;
    // Applies a click at `point`; whether a colour was applied.
    bool applyClick(QPointF point, Qt::KeyboardModifiers modifiers, bool countsAsRight);
    // The tool tip for the cell under `point`.
    QString toolTipAt(QPointF point) const;

    QSize sizeHint() const override { return boardSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool isInMenu() const;
    static bool countsAsRight(const QMouseEvent &event);
    void showToolTipFor(const QMouseEvent &event);

    ToolSettings &m_settings;
};
