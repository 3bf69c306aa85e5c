#pragma once

#include <QWidget>

class CoinBoard;
class CoinButton;
class ColorChip;
class ToolSettings;

// The colour area of the side panel: chips for the left, right, text and back-fill colours,
// buttons that swap the left and right colours, go back to black and white and paint with
// transparency, and the coin board below. It keeps no colour: it reads them all again on
// every change of the settings.
class ColorBlock : public QWidget {
    Q_OBJECT

public:
    explicit ColorBlock(ToolSettings &settings, QWidget *parent = nullptr);

    ColorChip *chip(int index) const;  // 0 left, 1 right, 2 text, 3 back
    CoinButton *swapButton() const { return m_swap; }
    CoinButton *resetButton() const { return m_reset; }
    CoinButton *transparencyButton() const { return m_transparency; }
    CoinBoard *board() const { return m_board; }

private:
    void refresh();

    ToolSettings &m_settings;
    ColorChip *m_chips[4];
    CoinButton *m_swap;
    CoinButton *m_reset;
    CoinButton *m_transparency;
    CoinBoard *m_board;
};
