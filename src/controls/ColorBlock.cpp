/*
 * Lays out four colour chips and three buttons above a coin board and keeps them in step with the
 * settings. A button never touches a chip: it calls the settings, and their changed signal runs
 * refresh(), which fills in the chips and the button states. The constructor ends with one
 * refresh() of its own, as no signal has come by then.
 */
#include "controls/ColorBlock.h"

#include "controls/CoinBoard.h"
#include "controls/ColorChip.h"
#include "objects/ColorString.h"
#include "objects/ToolSettings.h"
#include "panels/smallviews/CoinButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString backOnHelp = QStringLiteral("Back fill behind text, shapes and stamps. Click to choose.");
const QString backOffHelp =
    QStringLiteral("Back fill behind text, shapes and stamps (now off). Choosing a color turns it on.");

} // namespace

ColorBlock::ColorBlock(ToolSettings &settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // The chips' widgets leave 2 points round each swatch for its ring: the gaps between the
    // swatches, and down to the board, are what they would be without.
    stack->setSpacing(8 - 2);
    auto *row = new QHBoxLayout;
    row->setSpacing(4 - 2);
    struct ChipRow {
        const char *label;
        ColorTarget target;
        const char *help;
    };
    // The order matters: refresh() and chip() go by position, 0 left, 1 right, 2 text, 3 back. The
    // enum itself has back before text, so a ColorTarget can't serve as the index. The back chip's
    // help is empty here because refresh() picks it by the fill style.
    const ChipRow chips[] = {
        {"L", ColorTarget::left,
         "Left-button color: painting, lines, shapes, stamps and the edge of speech bubbles. Click to choose."},
        {"R", ColorTarget::right, "Right-button color, also the inside of “Outline + Fill” and of speech bubbles. Click to choose."},
        {"T", ColorTarget::text, "Text color: the words of text and speech bubbles. Click to choose, or ⇧-click a color coin."},
        {"B", ColorTarget::back, ""},
    };
    for (int i = 0; i < 4; ++i) {
        m_chips[i] = new ColorChip(QString::fromLatin1(chips[i].label), chips[i].target, settings, 24);
        // The helps hold curly quotes and the ⇧ sign, so they are read as UTF-8; the labels are
        // plain ASCII.
        m_chips[i]->setHelp(QString::fromUtf8(chips[i].help));
        row->addWidget(m_chips[i]);
    }
    row->addStretch(1);
    m_swap = new CoinButton(QStringLiteral("arrow.left.arrow.right"), 22, QStringLiteral("Swap left and right colors (X)"));
    connect(m_swap, &CoinButton::clicked, this, [this] { m_settings.swapColors(); });
    m_reset = new CoinButton(QStringLiteral("arrow.counterclockwise"), 22, QStringLiteral("Back to black and white (D)"));
    connect(m_reset, &CoinButton::clicked, this, [this] { m_settings.resetColors(); });
    m_transparency = new CoinButton(QStringLiteral("checkerboard.rectangle"), 22, QStringLiteral("Paint with transparency (0)"));
    connect(m_transparency, &CoinButton::clicked, this, [this] { m_settings.setPrimary(transparentColor()); });
    row->addSpacing(2);
    for (CoinButton *button : {m_swap, m_reset, m_transparency})
        row->addWidget(button);
    stack->addLayout(row);
    m_board = new CoinBoard(settings);
    stack->addWidget(m_board, 0, Qt::AlignHCenter);
    connect(&settings, &ToolSettings::changed, this, &ColorBlock::refresh);
    refresh();
}

ColorChip *ColorBlock::chip(int index) const
{
    // An index outside 0…3 gives null, which the caller has to check.
    return index >= 0 && index < 4 ? m_chips[index] : nullptr;
}

void ColorBlock::refresh()
{
    m_chips[0]->setColor(m_settings.primary());
    m_chips[1]->setColor(m_settings.secondary());
    m_chips[2]->setColor(m_settings.textColor());
    m_chips[3]->setColor(m_settings.back());
    // The back chip alone can be dim: its colour is kept while the fill style is none.
    const bool backOff = m_settings.backStyle() == BackStyle::none;
    m_chips[3]->setDim(backOff);
    m_chips[3]->setHelp(backOff ? backOffHelp : backOnHelp);
    // Lit only at full transparency: an alpha of 0.01 leaves the button unselected.
    m_transparency->setSelected(m_settings.primary().alphaF() == 0);
}
