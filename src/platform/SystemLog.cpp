/*
 * Sends warning lines to an installed sink, or to syslog when there is none, with one mutex
 * guarding both the sink and its use.
 */
#include "platform/SystemLog.h"

#include <mutex>
#include <syslog.h>

namespace {

std::mutex &sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

SystemLog::Sink &installedSink()
{
    static SystemLog::Sink sink;
    return sink;
}

} // namespace

void SystemLog::warning(const QString &line)
{
    // Held while the sink runs, so a sink must not call warning or setSink.
    std::lock_guard lock(sinkMutex());
    if (installedSink()) {
        installedSink()(line);
        return;
    }
    static const bool opened = [] {
        ::openlog("kolvane", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    ::syslog(LOG_USER | LOG_WARNING, "%s", line.toUtf8().constData());
}

SystemLog::Sink SystemLog::setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex());
    return std::exchange(installedSink(), std::move(sink));
}
