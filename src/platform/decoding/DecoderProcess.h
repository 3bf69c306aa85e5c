#pragma once

#include "platform/decoding/DecoderProtocol.h"
#include "platform/decoding/SealedMemory.h"

#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

// One running kolvane-decoder and the program's end of its socket. Used by one request at a
// time (DecoderPool hands it out); ending it kills the process if it still runs and reaps it.
class DecoderProcess {
public:
    struct Options {
        QString program;             // the helper's executable
        bool confined = true;        // false: no system-call filter (tests, and where none exists)
        qint64 addressSpace = 0;     // RLIMIT_AS in bytes, 0 for none
        int cpuSeconds = 0;          // RLIMIT_CPU, 0 for none
    };

    // A started helper; none when it cannot be started.
    static std::unique_ptr<DecoderProcess> start(const Options &options);
    ~DecoderProcess();
    DecoderProcess(const DecoderProcess &) = delete;
    DecoderProcess &operator=(const DecoderProcess &) = delete;

    // Sends the request with the file (its sealed bytes, or a video's own descriptor) and waits
    // up to timeoutMs for the answer, or until `cancelFd` (when not -1) polls readable.
    // None when the helper died, answered nonsense, ran out of time or was called off: it is
    // then of no further use, and is killed when it goes.
    std::optional<DecoderProtocol::ParsedAnswer> call(const DecoderRequest &request, int bytesFd, int timeoutMs,
                                                      int cancelFd = -1);

    // False once the helper has hung up (it died while idle).
    bool isAlive() const;
    // The CPU time it reported using so far.
    qint64 cpuMs() const { return m_cpuMs; }
    pid_t pid() const { return m_pid; }

private:
    DecoderProcess(pid_t pid, UniqueFd socket) : m_pid(pid), m_socket(std::move(socket)) {}

    pid_t m_pid;
    UniqueFd m_socket;
    qint64 m_cpuMs = 0;
    bool m_broken = false;
};
