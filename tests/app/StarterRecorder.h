#pragma once

#include "app/InstanceStarter.h"

#include <QList>
#include <QStringList>

#include <optional>

// Puts a starter in place that records each start (the program and its arguments) and answers
// with `failure` when given, else with what `then` answers (pid 0 when it is empty); the real
// starter comes back when it goes.
class StarterRecorder {
public:
    explicit StarterRecorder(std::optional<Error> failure = std::nullopt, InstanceStarter::Starter then = {})
    {
        m_previous = InstanceStarter::install([this, failure, then](const QString &program, const QStringList &arguments) -> Result<qint64> {
            starts.append(QStringList{program} + arguments);
            if (failure)
                return fail(*failure);
            return then ? then(program, arguments) : Result<qint64>(0);
        });
    }
    ~StarterRecorder() { InstanceStarter::install(m_previous); }
    StarterRecorder(const StarterRecorder &) = delete;
    StarterRecorder &operator=(const StarterRecorder &) = delete;

    // Each start: the program, then its arguments.
    QList<QStringList> starts;

private:
    InstanceStarter::Starter m_previous;
};
