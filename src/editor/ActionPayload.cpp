/*
 * Makes command actions and reads their payloads back. Tags are handed on to CommandAction, while
 * text and stamp art come from the action's data under an exact type check.
 */
#include "editor/ActionPayload.h"

#include "platform/commands/CommandAction.h"

#include <QAction>
#include <QMetaType>
#include <QVariant>

namespace ActionPayload {

QAction *make(const QString &selector, QObject *parent, std::optional<int> tag)
{
    return CommandAction::make(selector, parent, tag);
}

void setTag(QAction *action, int tag)
{
    CommandAction::setTag(action, tag);
}

std::optional<int> tag(const QAction *sender)
{
    return CommandAction::tag(sender);
}

std::optional<QString> text(const QAction *sender)
{
    if (!sender)
        return std::nullopt;
    const QVariant value = sender->data();
    // Compares the stored type itself, since toString would also turn a number into text and let a
    // wrong payload through.
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

std::optional<StampArt> stamp(const QAction *sender)
{
    if (!sender)
        return std::nullopt;
    const QVariant value = sender->data();
    if (value.metaType() != QMetaType::fromType<StampArt>())
        return std::nullopt;
    return value.value<StampArt>();
}

} // namespace ActionPayload
