#pragma once

#include "platform/commands/Responder.h"

class EditorWindowController;

// An editor window's controller as the first responder of its window: every command of its
// table, validated by its menu validation.
class EditorCommandResponder : public Responder {
public:
    explicit EditorCommandResponder(EditorWindowController &controller) : m_controller(controller) {}

    bool implements(const QString &selector) const override;
    bool validate(const QAction &item, bool targeted, ItemUpdate &update) override;
    void perform(const QString &selector, QAction *sender) override;

private:
    EditorWindowController &m_controller;
};
