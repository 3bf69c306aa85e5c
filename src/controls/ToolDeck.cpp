/*
 * Lays out one capsule per tool group in a centred row, with the options row below. A click only
 * writes the tool to the settings; their changed signal then runs refresh, which sets the selected
 * state of the buttons. The group table is static, so the menus can read it without a deck.
 */
#include "controls/ToolDeck.h"

#include "controls/ToolOptions.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "panels/smallviews/CoinButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A capsule of tool buttons on a card-coloured rounded rectangle, its border inside the shape.
class ToolCapsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of half a unit puts the centre of the 1-wide border half a unit inside the
        // widget, so its outer half is not cut off at the edges.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(shape, 16.5, 16.5);
        painter.fillPath(path, Palette::card.resolve(palette()));
        painter.setPen(QPen(Palette::border.resolve(palette()), 1));
        painter.drawPath(path);
    }
};

constexpr int buttonSize = 32;

} // namespace

const QList<QList<Tool>> &ToolDeck::groups()
{
    using T = Tool;
    // The position of a group matters as well as its content: menuToolGroups picks its lists by
    // index.
    static const QList<QList<Tool>> lists = {
        {T::rectSelect, T::ellipseSelect, T::lasso, T::magicWand, T::move, T::crop},
        {T::pencil, T::brush, T::highlighter, T::spray, T::fill, T::eraser, T::blur, T::cutout},
        {T::line, T::arrow, T::rectangle, T::roundedRect, T::ellipse},
        {T::text, T::bubble, T::marker, T::stamp, T::loupe, T::redact},
        {T::eyedropper, T::zoom, T::hand},
    };
    return lists;
}

QString ToolDeck::help(Tool tool)
{
    return title(tool) + QStringLiteral(" (") + shortcut(tool).toUpper() + QStringLiteral(")");
}

ToolDeck::ToolDeck(ToolSettings &settings, StampStore &store, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 4);
    column->setSpacing(5);
    auto *capsuleRow = new QHBoxLayout;
    capsuleRow->setContentsMargins(0, 0, 0, 0);
    capsuleRow->setSpacing(9);
    // This stretch and the one after the loop share the spare width, which keeps the capsules in
    // the middle.
    capsuleRow->addStretch(1);
    for (const QList<Tool> &group : groups()) {
        auto *capsule = new ToolCapsule;
        auto *buttons = new QHBoxLayout(capsule);
        buttons->setContentsMargins(3, 3, 3, 3);
        buttons->setSpacing(2);
        for (Tool tool : group) {
            auto *button = new CoinButton(symbol(tool), buttonSize, help(tool));
            button->setObjectName(rawValue(tool));
            // The setter counts toolSerial up only for a different tool.
            connect(button, &CoinButton::clicked, this, [this, tool] { m_settings.setTool(tool); });
            buttons->addWidget(button);
            m_buttons.append({tool, button});
        }
        capsule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        capsuleRow->addWidget(capsule, 0, Qt::AlignVCenter);
        m_capsules.append(capsule);
    }
    capsuleRow->addStretch(1);
    column->addLayout(capsuleRow);
    m_options = new ToolOptions(settings, store);
    column->addWidget(m_options, 0, Qt::AlignHCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&settings, &ToolSettings::changed, this, &ToolDeck::refresh);
    // The connection only reports later changes, so the button of the tool that is already current
    // has to be lit here.
    refresh();
}

// Searches the pairs in deck order and gives nullptr for a tool that has no button.
CoinButton *ToolDeck::button(Tool tool) const
{
    for (const auto &[t, button] : m_buttons)
        if (t == tool)
            return button;
    return nullptr;
}

// Visits every button, so the previous tool's light goes out in the same pass and the old tool
// need not be remembered.
void ToolDeck::refresh()
{
    const Tool current = m_settings.tool();
    for (const auto &[tool, button] : m_buttons)
        button->setSelected(tool == current);
}

ToolDeck::~ToolDeck()
{
    // This has to happen in the destructor's body: the child widgets are deleted later, by the
    // QWidget base, when m_buttons is already gone and refresh would walk a destroyed list.
    disconnect(&m_settings, nullptr, this, nullptr);
}
