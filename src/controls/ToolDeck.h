#pragma once

#include "objects/Tool.h"

#include <QList>
#include <QWidget>

class CoinButton;
class StampStore;
class ToolOptions;
class ToolSettings;

// The editor window's tool bar: one row of round tool buttons in five capsules, and under it
// the options row of the active tool. A button lights while its tool is the current tool (not
// the kind of an object being edited) and chooses it when clicked. Only the settings are read
// and written, so a tool chosen by a menu or a key lights here at once.
class ToolDeck : public QWidget {
    Q_OBJECT

public:
    ToolDeck(ToolSettings &settings, StampStore &store, QWidget *parent = nullptr);
    // Stops following the settings first: a field losing the focus as the window goes
    // commits its typing, and the change must not reach a half-destroyed row.
    ~ToolDeck() override;

    // The five groups of tools in the order shown, made once; the Tools menu takes the first
    // four as its submenus.
    static const QList<QList<Tool>> &groups();
    // The help of a tool's button: "Rectangle Select (M)".
    static QString help(Tool tool);

    CoinButton *button(Tool tool) const;
    // The capsules, left to right.
    QList<QWidget *> capsules() const { return m_capsules; }
    ToolOptions *options() const { return m_options; }

private:
    void refresh();

    ToolSettings &m_settings;
    QList<QWidget *> m_capsules;
    QList<std::pair<Tool, CoinButton *>> m_buttons;
    ToolOptions *m_options;
};
