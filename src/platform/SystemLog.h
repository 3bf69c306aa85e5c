#pragma once

#include <QString>

#include <functional>

// The system log (syslog, ident "kolvane", user facility): for the few events worth a line
// where nobody sees the program's output. Tests put a sink of their own in its place.
namespace SystemLog {

using Sink = std::function<void(const QString &line)>;

// Writes one line at warning level. Any thread.
void warning(const QString &line);

// Replaces where lines go (an empty sink puts syslog back); returns the previous sink, empty
// for syslog. Not for use while other threads log.
Sink setSink(Sink sink);

} // namespace SystemLog
