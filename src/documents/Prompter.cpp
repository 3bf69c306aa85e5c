#include "documents/Prompter.h"

#include "documents/MessageBoxPrompter.h"

#include <utility>

namespace {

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

void presentError(const Error &error, const QString &documentName, ErrorContext context, QWidget *window)
{
    if (error.code == ErrorCode::userCancelled)
        return;
    QString message = error.message;
    if (message.isEmpty())
        message = QStringLiteral("The document “") + documentName +
                  (context == ErrorContext::saving ? QStringLiteral("” could not be saved.")
                                                   : QStringLiteral("” could not be opened."));
    Alert alert;
    alert.message = message;
    alert.buttons = {QStringLiteral("OK")};
    alert.window = window;
    Prompter::shared().run(alert);
}
