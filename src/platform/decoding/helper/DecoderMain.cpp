// kolvane-decoder: decodes pictures for the program in a process of its own, so that a file
// that crashes, hangs or exhausts a decoder costs only this process. It reads one request at a
// time from the socket on descriptor 3 and answers on it; it ends when the program closes the
// socket. Started by DecoderPool with:
//   kolvane-decoder [--unconfined] [--address-space=<bytes>] [--cpu-seconds=<seconds>]
#include "DecoderService.h"
#include "HelperSandbox.h"

#include "platform/decoding/DecoderProtocol.h"
#include "platform/decoding/SealedMemory.h"

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int requestSocket = 3;
constexpr std::size_t maxRequestBytes = 64 * 1024;
// The file bytes a request may hand over: more than any picture the program reads.
constexpr std::size_t maxFileBytes = std::size_t(1) << 36;

struct Received {
    QByteArray datagram;
    UniqueFd file;
};

// One request; none when the program closed the socket or sent something malformed.
std::optional<Received> receive()
{
    Received received;
    received.datagram.resize(qsizetype(maxRequestBytes));
    iovec part{received.datagram.data(), maxRequestBytes};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do
        got = ::recvmsg(requestSocket, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
        return std::nullopt;
    received.datagram.resize(qsizetype(got));
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS
            && header->cmsg_len == CMSG_LEN(sizeof(int))) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
            received.file = UniqueFd(fd);
        }
    if (!received.file.valid())
        return std::nullopt;
    return received;
}

bool send(const DecoderProtocol::EncodedAnswer &answer)
{
    iovec part{const_cast<char *>(answer.datagram.constData()), std::size_t(answer.datagram.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = answer.memory.get();
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    ssize_t sent = 0;
    do
        sent = ::sendmsg(requestSocket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == answer.datagram.size();
}

qint64 cpuMilliseconds()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
}

qint64 numberArgument(const char *argument, const char *name)
{
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0)
        return -1;
    return std::strtoll(argument + length, nullptr, 10);
}

} // namespace

int main(int argc, char **argv)
{
    bool confined = true;
    HelperSandbox::Limits limits;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--unconfined") == 0)
            confined = false;
        else if (const qint64 space = numberArgument(argv[i], "--address-space="); space >= 0)
            limits.addressSpace = space;
        else if (const qint64 seconds = numberArgument(argv[i], "--cpu-seconds="); seconds >= 0)
            limits.cpuSeconds = int(seconds);
    }
    HelperSandbox::closeInheritedDescriptors(requestSocket);
    warmUpDecoders();
    HelperSandbox::applyLimits(limits);
    // Without seccomp (an old kernel, a container that forbids it) the helper still keeps a
    // crash away from the program, unconfined.
    if (confined)
        HelperSandbox::lockDown();

    while (std::optional<Received> received = receive()) {
        const std::optional<DecoderRequest> request = DecoderProtocol::parseRequest(received->datagram);
        if (!request)
            return EXIT_FAILURE;
        const std::shared_ptr<const SealedMemory::Mapping> file =
            SealedMemory::Mapping::open(received->file.get(), maxFileBytes, true);
        received->file = UniqueFd();
        if (!file)
            return EXIT_FAILURE;
        const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char *>(file->data()), qsizetype(file->size()));
        const DecoderResult result = serveRequest(*request, bytes);
        const std::optional<DecoderProtocol::EncodedAnswer> answer =
            DecoderProtocol::encodeAnswer(request->operation, result, cpuMilliseconds());
        if (!answer || !send(*answer))
            return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
