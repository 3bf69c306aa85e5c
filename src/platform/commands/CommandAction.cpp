/*
 * Builds and reads the actions that stand for commands. make() stores the selector in its
 * colon-free form as the object name and hands a tag to setTag(), and tag() reads that same
 * property back whatever integer type it was stored with.
 */
#include "platform/commands/CommandAction.h"

#include <QAction>
#include <QMetaType>
#include <QVariant>

#include <limits>

namespace CommandAction {

QAction *make(const QString &selector, QObject *parent, std::optional<int> tag)
{
    auto *action = new QAction(parent);
    action->setObjectName(CommandAction::selector(selector));
    if (tag)
        setTag(action, *tag);
    return action;
}

void setTag(QAction *action, int tag)
{
    if (action)
        action->setProperty(tagProperty, tag);
}

std::optional<int> tag(const QAction *action)
{
    if (!action)
        return std::nullopt;
    const QVariant value = action->property(tagProperty);
    if (!value.isValid())
        return 0;
    switch (value.metaType().id()) {
    // These types fit into an int whole, so they need no range check.
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
        return value.toInt();
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong wide = value.toLongLong(&ok);
        if (!ok || value.toULongLong() > quint64(std::numeric_limits<qlonglong>::max()) ||
            wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(wide);
    }
    // A string, a bool or a double is no tag, even "3", which QVariant could convert.
    default:
        return std::nullopt;
    }
}

QString selector(const QString &name)
{
    // Just one colon goes: "move:to:" becomes "move:to".
    return name.endsWith(QLatin1Char(':')) ? name.chopped(1) : name;
}

} // namespace CommandAction
