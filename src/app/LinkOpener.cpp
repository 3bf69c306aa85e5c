/*
 * Hands a link to the desktop through QDesktopServices and, when that reports failure, runs an
 * alert through the shared Prompter before returning false; the address is shown in display form,
 * without any password.
 */
#include "app/LinkOpener.h"

#include "documents/Prompter.h"

#include <QDesktopServices>
#include <QUrl>

bool LinkOpener::open(const QUrl &url)
{
    if (QDesktopServices::openUrl(url))
        return true;
    Alert alert;
    alert.message = QStringLiteral("The link could not be opened.");
    alert.informativeText = QStringLiteral("No web browser could open %1. Set a default web browser on the desktop, "
                                           "or open the address in a browser yourself.")
                                .arg(url.toDisplayString());
    alert.buttons = {QStringLiteral("OK")};
    Prompter::shared().run(alert);
    return false;
}
