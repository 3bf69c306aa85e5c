/*
 * Turns errors into alerts and hands them to whichever prompter is current. An installed prompter
 * takes precedence over a built-in message-box one, and both presenting functions reach it through
 * Prompter::shared(). They wait for the alert to be answered but ignore the answer, as it has just
 * an "OK" button.
 */
#include "documents/Prompter.h"

#include "documents/MessageBoxPrompter.h"
#include "files/PictureBudget.h"

#include <utility>

namespace {

// A reference to the pointer, so that install() can swap it in place. Null means the built-in
// prompter; the pointer is not owned, so an installed prompter must be uninstalled before it is
// destroyed.
Prompter *&installed()
{
    static Prompter *prompter = nullptr;
    return prompter;
}

} // namespace

Prompter &Prompter::shared()
{
    static MessageBoxPrompter builtIn;
    Prompter *prompter = installed();
    return prompter ? *prompter : builtIn;
}

Prompter *Prompter::install(Prompter *prompter)
{
    return std::exchange(installed(), prompter);
}

void presentFailure(const QString &message, const Error &error, QWidget *window)
{
    Alert alert;
    alert.message = message;
    alert.informativeText = error.message;
    if (!error.recoverySuggestion.isEmpty())
        alert.informativeText += (alert.informativeText.isEmpty() ? QString() : QStringLiteral("\n\n")) + error.recoverySuggestion;
    alert.buttons = {QStringLiteral("OK")};
    alert.window = window;
    Prompter::shared().run(alert);
}

void presentError(const Error &error, const QString &documentName, ErrorContext context, QWidget *window)
{
    if (error.code == ErrorCode::userCancelled)
        return;
    QString message = error.message;
    if (message.isEmpty())
        message = QStringLiteral("The document “") + documentName +
                  (context == ErrorContext::saving ? QStringLiteral("” could not be saved.")
                                                   : QStringLiteral("” could not be opened."));
    // Errors made where the file's name was not at hand say "The file couldn’t …"; the alert
    // names it, so that one of several files opened at once can be told.
    const QString unnamed = QStringLiteral("The file couldn’t");
    QString explanation;
    if (!documentName.isEmpty() && message.startsWith(unnamed)) {
        // mid() keeps the rest of the sentence: "The file couldn’t be saved." for "a.png" becomes
        // "The file “a.png” couldn’t be saved."
        message = QStringLiteral("The file “") + documentName + QStringLiteral("” couldn’t") + message.mid(unnamed.size());
    } else if (!documentName.isEmpty() && context == ErrorContext::opening && PictureBudget::isTooLarge(error)) {
        // "The picture is too large …" names no file: it explains the alert that does.
        explanation = message;
        message = QStringLiteral("The file “") + documentName + QStringLiteral("” couldn’t be opened.");
    }
    // The suggestion follows the explanation after a blank line, or stands alone when there is
    // none, so the text never starts with empty lines.
    if (!error.recoverySuggestion.isEmpty())
        explanation = explanation.isEmpty() ? error.recoverySuggestion
                                            : explanation + QStringLiteral("\n\n") + error.recoverySuggestion;
    Alert alert;
    alert.message = message;
    alert.informativeText = explanation;
    alert.buttons = {QStringLiteral("OK")};
    alert.window = window;
    Prompter::shared().run(alert);
}
