#pragma once

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

// One question or message for the user: a short message, an explanation, named buttons in the
// order the caller lists them (the first is the default), an optional check box, and the window
// it belongs to (none for an application-modal alert); optionally the application's icon and an
// accessory, a widget shown under the explanation.
struct Alert {
    enum class Icon { none, application };

    QString message;
    QString informativeText;
    QStringList buttons;
    std::optional<QString> checkBox;
    QList<QKeySequence> keys;         // per button, by position; missing or empty for none
    std::optional<int> destructive;   // the button drawn as destructive
    QPointer<QWidget> window;
    Icon icon = Icon::none;
    // Makes the accessory each time the alert is shown; the alert's box takes it over.
    std::function<QWidget *()> accessory;

    QKeySequence keyFor(int index) const { return index < keys.size() ? keys.at(index) : QKeySequence(); }
};

// What the user answered: the position of the clicked button in Alert::buttons (none when the
// alert was dismissed without one) and the check box's state.
struct AlertAnswer {
    std::optional<int> button;
    bool checked = false;

    bool operator==(const AlertAnswer &) const = default;
};
