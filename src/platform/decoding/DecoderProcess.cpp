#include "platform/decoding/DecoderProcess.h"

#include "platform/decoding/DescriptorPassing.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int helperSocket = 3;

// The environment the helper gets: none of the user's, only what a sanitizer build needs to
// report the way the program's own tests do.
QList<QByteArray> helperEnvironment()
{
    QList<QByteArray> kept;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray variable(*entry);
        if (variable.startsWith("ASAN_OPTIONS=") || variable.startsWith("TSAN_OPTIONS=")
            || variable.startsWith("UBSAN_OPTIONS=") || variable.startsWith("LSAN_OPTIONS="))
            kept.append(variable);
    }
    return kept;
}

} // namespace

std::unique_ptr<DecoderProcess> DecoderProcess::start(const Options &options)
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    // dup2 onto itself would keep close-on-exec set: move it off descriptor 3 first.
    if (theirs.get() == helperSocket) {
        UniqueFd moved(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, helperSocket + 1));
        if (!moved.valid())
            return nullptr;
        theirs = std::move(moved);
    }

    const QByteArray program = options.program.toLocal8Bit();
    QList<QByteArray> arguments{program};
    if (!options.confined)
        arguments.append("--unconfined");
    if (options.addressSpace > 0)
        arguments.append("--address-space=" + QByteArray::number(options.addressSpace));
    if (options.cpuSeconds > 0)
        arguments.append("--cpu-seconds=" + QByteArray::number(options.cpuSeconds));
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QList<QByteArray> environment = helperEnvironment();
    std::vector<char *> envp;
    for (QByteArray &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), helperSocket);
    posix_spawn_file_actions_addclosefrom_np(&actions, helperSocket + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The helper starts with default signal handling, whatever the program set up.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return nullptr;
    return std::unique_ptr<DecoderProcess>(new DecoderProcess(pid, std::move(ours)));
}

DecoderProcess::~DecoderProcess()
{
    // A healthy helper ends by itself when its socket closes; a broken one may not.
    if (m_broken)
        ::kill(m_pid, SIGKILL);
    m_socket = UniqueFd();
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool DecoderProcess::isAlive() const
{
    pollfd watched{m_socket.get(), POLLIN, 0};
    if (::poll(&watched, 1, 0) < 0)
        return false;
    // An idle helper has nothing to say: anything readable is a hang-up or garbage.
    return !m_broken && watched.revents == 0;
}

std::optional<DecoderProtocol::ParsedAnswer> DecoderProcess::call(const DecoderRequest &request, int bytesFd,
                                                                  int timeoutMs, int cancelFd)
{
    m_broken = true;  // until an answer comes back whole
    if (!DescriptorPassing::send(m_socket.get(), DecoderProtocol::encodeRequest(request), bytesFd))
        return std::nullopt;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd watched[2] = {{m_socket.get(), POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int ready = ::poll(watched, cancelFd >= 0 ? 2 : 1, int(std::min<qint64>(left, INT32_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || watched[1].revents != 0)
            return std::nullopt;  // called off: the helper goes unanswered and is killed
        break;
    }

    std::optional<DescriptorPassing::Message> answer =
        DescriptorPassing::receive(m_socket.get(), 256, MSG_DONTWAIT);
    if (!answer || answer->descriptors.size() != 1)
        return std::nullopt;
    std::shared_ptr<const SealedMemory::Mapping> memory =
        SealedMemory::Mapping::open(answer->descriptors.front().get(), DecoderProtocol::maxAnswerBytes, true);
    if (!memory)
        return std::nullopt;
    std::optional<DecoderProtocol::ParsedAnswer> parsed =
        DecoderProtocol::parseAnswer(request.operation, answer->datagram, std::move(memory));
    if (!parsed)
        return std::nullopt;
    m_cpuMs = parsed->cpuMs;
    m_broken = false;
    return parsed;
}
