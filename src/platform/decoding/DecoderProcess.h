#pragma once

#include "platform/decoding/DecoderProtocol.h"
#include "platform/decoding/SealedMemory.h"

#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

// One running kolvane-decoder and the program's end of its socket. Used by one request at a
// time (DecoderPool hands it out); ending it kills the process if it still runs and reaps it.
class HelperChild;

class DecoderProcess {
public:
    struct Options {
        QString program;             // the helper's executable
        bool confined = true;        // false: no system-call filter (tests, and where none exists)
        qint64 addressSpace = 0;     // RLIMIT_AS in bytes, 0 for none
        int cpuSeconds = 0;          // RLIMIT_CPU, 0 for none
    };

    // A started helper; none when it cannot be started. It is started by the HelperSupervisor,
    // with a pipe as its stderr, "/" as its folder, and this process's id, so that it ends
    // itself if its parent is gone by the time it runs.
    static std::unique_ptr<DecoderProcess> start(const Options &options);

    // What a helper maps besides the pictures: its code and libraries, thread stacks, the
    // allocator's arenas (one per thread, reserved whole), the request's file. A helper that
    // has decoded a 24 MP picture maps 1.2 GB, a quarter of it the picture.
    static constexpr qint64 ownAddressSpace = qint64(2) << 30;
    // A helper's RLIMIT_AS for a pixel budget of `pixelBudget` bytes: twice the budget (the
    // decoder's own buffer and the answer) and its own need, at most 4 GiB on a machine with
    // more than 8 GiB.
    static qint64 addressSpaceFor(qint64 pixelBudget, qint64 physicalBytes);
    ~DecoderProcess();
    DecoderProcess(const DecoderProcess &) = delete;
    DecoderProcess &operator=(const DecoderProcess &) = delete;

    // Sends the request with the file (its sealed bytes, or a video's own descriptor) and waits
    // up to timeoutMs for the answer, or until `cancelFd` (when not -1) polls readable.
    // None when the helper died, gave an answer AnswerCheck refuses, ran out of time or was
    // called off: it is then of no further use, and is killed when it goes.
    std::optional<DecoderProtocol::ParsedAnswer> call(const DecoderRequest &request, int bytesFd, int timeoutMs,
                                                      int cancelFd = -1);

    // Lowers (or raises again, up to the limit it started with) the address space the helper
    // may map, for the request it gets next: the soft RLIMIT_AS, which the helper's filter
    // never lets it change. Nothing when it started without a limit (a sanitizer build).
    void limitAddressSpace(qint64 bytes);

    // False once the helper has hung up (it died while idle).
    bool isAlive() const;
    // The CPU time it reported using so far.
    qint64 cpuMs() const { return m_cpuMs; }
    pid_t pid() const { return m_pid; }

private:
    DecoderProcess(std::shared_ptr<HelperChild> child, UniqueFd socket);

    pid_t m_pid;
    std::shared_ptr<HelperChild> m_child;
    UniqueFd m_socket;
    qint64 m_cpuMs = 0;
    bool m_broken = false;
};
