#pragma once

#include "platform/commands/Responder.h"

#include <QPointer>
#include <QWidget>

// A window of the program that holds no document (the Photos Library, Settings, Credits …) as
// the key window's responder: Close closes it, Minimize minimises it when it can be minimised,
// Zoom maximises it or gives back its size. Every document command passes it by, so the menu
// shows those disabled while such a window is in front.
class PlainWindowResponder : public Responder {
public:
    explicit PlainWindowResponder(QWidget *window);

    bool implements(const QString &selector) const override;
    bool validate(const QAction &item, bool targeted, ItemUpdate &update) override;
    void perform(const QString &selector, QAction *sender) override;

private:
    QPointer<QWidget> m_window;
};
