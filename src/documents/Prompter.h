#pragma once

#include "documents/Alert.h"
#include "platform/Result.h"

// The one way the program shows an alert. The shared prompter shows message boxes; tests
// install one that answers from a script.
class Prompter {
public:
    virtual ~Prompter() = default;

    // Shows the alert and waits for the answer (a nested event loop): window-modal on its window
    // when it has one, else application-modal. Main thread only.
    virtual AlertAnswer run(const Alert &alert) = 0;

    // The installed prompter (a message-box one unless replaced).
    static Prompter &shared();
    // Installs a prompter (none puts the message-box one back); returns the one it replaced,
    // or none when that was the built-in one. The caller keeps ownership.
    static Prompter *install(Prompter *prompter);
};

// Shows an error the way documents present them: its message (or, when it has none, "The
// document “name” could not be saved." or "… opened."), with "OK". A message that begins "The
// file couldn’t" gets the name put in; the refusal of a file too large for this computer becomes
// the explanation under "The file “name” couldn’t be opened.". A cancelled operation shows
// nothing.
enum class ErrorContext { saving, opening };
void presentError(const Error &error, const QString &documentName, ErrorContext context, QWidget *window = nullptr);

// Shows what failed as the message ("“IMG 1” couldn’t be imported from Photos.") and why (the
// error's message, then its recovery suggestion) as the informative text, with "OK";
// window-modal on `window` while it exists, else application-modal.
void presentFailure(const QString &message, const Error &error, QWidget *window = nullptr);
