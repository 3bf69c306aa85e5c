#include "platform/decoding/DecoderProcess.h"

#include "platform/decoding/AnswerCheck.h"
#include "platform/decoding/DescriptorPassing.h"
#include "platform/decoding/HelperSupervisor.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
#ifdef KOLVANE_SANITIZER_BUILD
    // A report from inside the filter prints its frames as module and offset: the symbolizer
    // is a program of its own, which the helper may not start (llvm-symbolizer or addr2line
    // turns them into names afterwards). Colours need no look at the terminal.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const QByteArray prefix = QByteArray(name) + '=';
        auto found = std::find_if(kept.begin(), kept.end(), [&](const QByteArray &v) { return v.startsWith(prefix); });
        if (found == kept.end())
            found = kept.insert(kept.end(), prefix);
        else
            found->append(':');
        found->append("symbolize=0:color=never");
    }
#endif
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

    HelperSupervisor::Launch launch;
    launch.program = options.program.toLocal8Bit();
    // The helper ends itself when this process is no longer its parent.
    launch.arguments.append("--parent=" + QByteArray::number(qint64(::getpid())));
    if (!options.confined)
        launch.arguments.append("--unconfined");
    if (options.addressSpace > 0)
        launch.arguments.append("--address-space=" + QByteArray::number(options.addressSpace));
    if (options.cpuSeconds > 0)
        launch.arguments.append("--cpu-seconds=" + QByteArray::number(options.cpuSeconds));
    launch.environment = helperEnvironment();
    launch.socket = theirs.get();
    std::shared_ptr<HelperChild> child = HelperSupervisor::shared().start(launch);
    if (!child)
        return nullptr;
    return std::unique_ptr<DecoderProcess>(new DecoderProcess(std::move(child), std::move(ours)));
}

qint64 DecoderProcess::addressSpaceFor(qint64 pixelBudget, qint64 physicalBytes)
{
    qint64 space = 2 * pixelBudget + ownAddressSpace;
    // On a machine with room to spare, no helper may take more than this, whatever the budget.
    if (physicalBytes > (qint64(8) << 30))
        space = std::min(space, qint64(4) << 30);
    return space;
}

DecoderProcess::DecoderProcess(std::shared_ptr<HelperChild> child, UniqueFd socket)
    : m_pid(child->pid()), m_child(std::move(child)), m_socket(std::move(socket))
{
}

DecoderProcess::~DecoderProcess()
{
    // A healthy helper ends by itself when its socket closes; a broken one may not.
    if (m_broken)
        m_child->kill();
    m_socket = UniqueFd();
    // The supervisor reaps it as soon as it ends.
    (void)m_child->wait();
}

void DecoderProcess::limitAddressSpace(qint64 bytes)
{
    // Once it has ended and been reaped, its id may in time be another process's: only a helper
    // not known to have ended is limited.
    if (bytes <= 0 || m_child->status())
        return;
    rlimit current{};
    if (::prlimit(m_pid, RLIMIT_AS, nullptr, &current) != 0 || current.rlim_max == RLIM_INFINITY)
        return;
    const rlimit wanted{std::min(rlim_t(bytes), current.rlim_max), current.rlim_max};
    if (wanted.rlim_cur != current.rlim_cur)
        (void)::prlimit(m_pid, RLIMIT_AS, &wanted, nullptr);
}

bool DecoderProcess::isAlive() const
{
    pollfd watched{m_socket.get(), POLLIN, 0};
    if (::poll(&watched, 1, 0) < 0)
        return false;
    // An idle helper has nothing to say: anything readable is a hang-up or garbage.
    return !m_broken && watched.revents == 0 && !m_child->status();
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
    // Held to the request it answers before anything of it is believed.
    std::optional<DecoderProtocol::ParsedAnswer> parsed =
        AnswerCheck::read(request, answer->datagram, answer->descriptors.front().get());
    if (!parsed)
        return std::nullopt;
    m_cpuMs = parsed->cpuMs;
    m_broken = false;
    return parsed;
}
