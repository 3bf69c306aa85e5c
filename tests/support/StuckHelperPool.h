#pragma once

// A decoder pool installed as the decode route while it lives, whose helpers a test stops as a
// debugger or a hung decoder would leave them. Its time limit is far past every wait of a test,
// so only a cancel ends a stuck decode. On its end it kills the helpers it stopped and puts the
// route it replaced back.

#include "platform/codec/DecodeRoute.h"
#include "platform/decoding/DecoderPool.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/types.h>

class StuckHelperPool {
public:
    // `program` names a helper executable beside the test's own; empty keeps the pool's default.
    explicit StuckHelperPool(int foregroundHelpers, const QString &program = {})
    {
        DecoderPool::Settings settings;
        if (!program.isEmpty())
            settings.program = QDir(QCoreApplication::applicationDirPath()).filePath(program);
        settings.foregroundHelpers = foregroundHelpers;
        settings.timeLimitMs = 120'000;
        // Never destroyed: a worker may still be on its way out of it when the test ends. Kept
        // where the leak check still finds it.
        static auto *kept = new std::vector<std::unique_ptr<DecoderPool>>;
        m_pool = kept->emplace_back(std::make_unique<DecoderPool>(settings)).get();
        m_previous = DecodeRoute::install(m_pool);
    }
    ~StuckHelperPool()
    {
        for (const pid_t pid : m_stopped)
            ::kill(pid, SIGKILL);
        DecodeRoute::install(m_previous);
    }
    StuckHelperPool(const StuckHelperPool &) = delete;
    StuckHelperPool &operator=(const StuckHelperPool &) = delete;

    DecoderPool &pool() { return *m_pool; }

    // Starts `started` helpers and stops the idle one the next request goes to; -1 if none idles.
    pid_t stopNextHelper(std::size_t started = 1)
    {
        m_pool->prestart(int(started));
        const std::vector<qint64> idle = m_pool->idleHelperIds();
        EXPECT_GE(idle.size(), started);
        if (idle.empty())
            return -1;
        const auto pid = pid_t(idle.back());
        EXPECT_EQ(::kill(pid, SIGSTOP), 0);
        m_stopped.push_back(pid);
        return pid;
    }

private:
    DecoderPool *m_pool = nullptr;
    DecodeRoute *m_previous = nullptr;
    std::vector<pid_t> m_stopped;
};
