/*
 * Owns a temporary action just long enough for the router to send it, and returns the router's
 * answer.
 */
#include "controls/TaggedAction.h"

#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"

#include <QAction>

#include <memory>

bool sendTaggedAction(const QString &selector, int tag)
{
    const std::unique_ptr<QAction> sender(CommandAction::make(selector, nullptr, tag));
    return CommandRouter::shared().sendAction(selector, sender.get());
}
