#pragma once

#include <QString>

#include <optional>

class QAction;
class QObject;

// The form of every command: a QAction whose objectName is the command's selector (without a
// colon), with an integer tag in the property "tag" (0 when unset) and a represented object as
// its data. Controls that send a command with an argument make a throw-away action of this form.
namespace CommandAction {

inline constexpr const char *tagProperty = "tag";

// An action for a selector, with a tag when given.
QAction *make(const QString &selector, QObject *parent = nullptr, std::optional<int> tag = std::nullopt);
void setTag(QAction *action, int tag);

// The tag: 0 when none was set; none without an action or for a tag that is no integer.
std::optional<int> tag(const QAction *action);

// The selector of a name as menus write it: "cut:" and "cut" are both "cut".
QString selector(const QString &name);

} // namespace CommandAction
