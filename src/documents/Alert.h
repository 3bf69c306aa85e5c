#pragma once

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// One question or message for the user: a short message, an explanation, named buttons in the
// order the caller lists them (the first is the default), an optional check box, and the window
// it belongs to (none for an application-modal alert).
struct Alert {
    QString message;
    QString informativeText;
    QStringList buttons;
    std::optional<QString> checkBox;
    QList<QKeySequence> keys;         // per button, by position; missing or empty for none
    std::optional<int> destructive;   // the button drawn as destructive
    QPointer<QWidget> window;

    QKeySequence keyFor(int index) const { return index < keys.size() ? keys.at(index) : QKeySequence(); }
};

// What the user answered: the position of the clicked button in Alert::buttons (none when the
// alert was dismissed without one) and the check box's state.
struct AlertAnswer {
    std::optional<int> button;
    bool checked = false;

    bool operator==(const AlertAnswer &) const = default;
};
