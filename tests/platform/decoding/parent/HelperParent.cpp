// A program that starts a decoder helper and then ends while the helper works, for the tests
// that a helper never outlives the program:
//   kolvane-decoder-parent-test <helper> quit     a busy helper, then the program's quit
//   kolvane-decoder-parent-test <helper> die      a busy helper, then an end with no clean-up
//   kolvane-decoder-parent-test <helper> orphan   a helper started, and the end at once
// It prints "helper <pid>" once the helper runs (is busy), and after a quit "gone <pid>" for a
// helper that no longer exists at all (killed and reaped).
#include "platform/decoding/DecoderPool.h"
#include "platform/decoding/DecoderProcess.h"
#include "platform/decoding/HelperSupervisor.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const QString helper = QString::fromLocal8Bit(argv[1]);
    const std::string mode = argv[2];
    if (mode == "orphan") {
        DecoderProcess::Options options;
        options.program = helper;
        const std::unique_ptr<DecoderProcess> started = DecoderProcess::start(options);
        if (!started)
            return 3;
        std::printf("helper %d\n", int(started->pid()));
        std::fflush(stdout);
        ::_exit(0);
    }

    DecoderPool::Settings settings;
    settings.program = helper;
    settings.timeLimitMs = 120'000;
    auto pool = std::make_unique<DecoderPool>(settings);
    std::thread busy([&pool] {
        DecoderRequest request;
        request.operation = DecoderOperation::testHook;
        request.testHook = QStringLiteral("spin");
        (void)pool->run(request, {}, DecodeLane::foreground);
        std::printf("call returned\n");
        std::fflush(stdout);
    });
    // The helper is busy once it has used CPU time of its own for a while.
    std::vector<pid_t> running;
    for (int tries = 0; tries < 200 && running.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        running = HelperSupervisor::shared().runningIds();
    }
    if (running.empty())
        return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("helper %d\n", int(running.front()));
    std::fflush(stdout);
    if (mode == "die")
        ::_exit(0);
    DecoderPool::endHelpers();
    busy.join();
    pool.reset();
    for (const pid_t pid : running) {
        struct stat entry {};
        if (::stat(("/proc/" + std::to_string(pid)).c_str(), &entry) != 0)
            std::printf("gone %d\n", int(pid));
    }
    std::fflush(stdout);
    return 0;
}
