#pragma once

#include <QString>

#include <optional>

class QAction;

// What validation may change on an item besides whether it is enabled: its title and its tick.
// Unset fields leave the item as it is.
struct ItemUpdate {
    std::optional<QString> title;
    std::optional<bool> checked;
};

// One link of the command chain: a text field, an editor window's controller, its document, its
// window, or an application-level object. A command is a selector (a QAction's objectName) that
// the first responder implementing it validates and performs.
class Responder {
public:
    virtual ~Responder() = default;

    // Whether this responder answers the selector at all (then no later one is asked).
    virtual bool implements(const QString &selector) const = 0;
    // Whether the item may be chosen now; `targeted` for an item aimed at this responder alone
    // (a context menu's). May fill in a title and a tick.
    virtual bool validate(const QAction &item, bool targeted, ItemUpdate &update) = 0;
    // Carries the command out; `sender` (may be none) carries its argument.
    virtual void perform(const QString &selector, QAction *sender) = 0;
};
