#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// xdotool, for tests that drive a real program's windows on an X server: each call runs the
// tool once and waits for it (15 s at most).
namespace XdoTool {

// What the tool printed, trimmed; empty when it failed or did not end in time.
QString run(const QStringList &arguments);

// The visible windows of a process, as xdotool's window ids (none yet: empty).
QStringList visibleWindows(qint64 pid);

QString windowName(const QString &window);
QRect windowGeometry(const QString &window);

} // namespace XdoTool
