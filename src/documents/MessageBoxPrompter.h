#pragma once

#include "documents/Prompter.h"

// Alerts as QMessageBox: bold plain message, plain informative text, the buttons left to right
// from the last to the first (the first, the default, at the right end), "Cancel" on Escape.
// Escape without a "Cancel" and closing the box answer no button.
class MessageBoxPrompter : public Prompter {
public:
    AlertAnswer run(const Alert &alert) override;
};
