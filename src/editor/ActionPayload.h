#pragma once

#include "objects/StampArt.h"
#include "platform/commands/CommandAction.h"

#include <QString>

#include <optional>

class QAction;
class QObject;

// The form of every editor command (CommandAction's): a QAction whose objectName is the
// command's selector (without a colon), carrying an integer tag in the property "tag" (0 when
// unset: sizes, sides, alignments, orders) or a represented object as its data (a raw value or
// colour text, or a StampArt). A command reads only its sender's payload; a missing sender or a payload of
// the wrong kind gives none, and the command then does nothing.
namespace ActionPayload {

inline constexpr const char *tagProperty = CommandAction::tagProperty;

// An action for a selector, with a tag when given.
QAction *make(const QString &selector, QObject *parent = nullptr, std::optional<int> tag = std::nullopt);
void setTag(QAction *action, int tag);

// The tag: 0 when none was set; none without a sender or for a tag that is no integer.
std::optional<int> tag(const QAction *sender);
// The represented object as text; none without a sender or for anything but text.
std::optional<QString> text(const QAction *sender);
// The represented object as stamp art; none without a sender or for anything else.
std::optional<StampArt> stamp(const QAction *sender);

} // namespace ActionPayload
