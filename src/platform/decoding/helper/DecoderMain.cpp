// kolvane-decoder: decodes pictures and reads videos for the program in a process of its own, so that a file
// that crashes, hangs or exhausts a decoder costs only this process. It reads one request at a
// time from the socket on descriptor 3 and answers on it; it ends when the program closes the
// socket. Started by DecoderPool with:
//   kolvane-decoder [--parent=<pid>] [--unconfined] [--address-space=<bytes>] [--cpu-seconds=<seconds>]
#include "DecoderService.h"
#include "HelperSandbox.h"

#include "platform/decoding/AnswerMemory.h"
#include "platform/decoding/DecoderProtocol.h"
#include "platform/decoding/DescriptorPassing.h"
#include "platform/decoding/SealedMemory.h"

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int requestSocket = 3;
constexpr std::size_t maxRequestBytes = 64 * 1024;
// The file bytes a request may hand over: more than any picture the program reads.
constexpr std::size_t maxFileBytes = std::size_t(1) << 36;

// One request with the file's memory; none when the program closed the socket or sent
// something malformed.
std::optional<DescriptorPassing::Message> receive()
{
    std::optional<DescriptorPassing::Message> received = DescriptorPassing::receive(requestSocket, maxRequestBytes);
    if (!received || received->descriptors.size() != 1)
        return std::nullopt;
    return received;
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
    qint64 parent = 0;
    for (int i = 1; i < argc; ++i) {
        if (const qint64 id = numberArgument(argv[i], "--parent="); id > 0)
            parent = id;
        else if (std::strcmp(argv[i], "--unconfined") == 0)
            confined = false;
        else if (const qint64 space = numberArgument(argv[i], "--address-space="); space >= 0)
            limits.addressSpace = space;
        else if (const qint64 seconds = numberArgument(argv[i], "--cpu-seconds="); seconds >= 0)
            limits.cpuSeconds = int(seconds);
    }
    // First of all: a helper never outlives the program that started it, even mid-decode.
    if (parent > 0 && !HelperSandbox::endWithParent(parent))
        ::kill(::getpid(), SIGKILL);
    HelperSandbox::closeInheritedDescriptors(requestSocket);
    // Large pictures are decoded straight into the memory the answer is sent in.
    AnswerMemory::install();
    warmUpDecoders();
    HelperSandbox::applyLimits(limits);
    // Without seccomp (an old kernel, a container that forbids it) the helper still keeps a
    // crash away from the program, unconfined.
    if (confined && HelperSandbox::lockDown() == HelperSandbox::LockDown::failed)
        return EXIT_FAILURE;

    while (std::optional<DescriptorPassing::Message> received = receive()) {
        const std::optional<DecoderRequest> request = DecoderProtocol::parseRequest(received->datagram);
        if (!request)
            return EXIT_FAILURE;
        if (sendCraftedAnswer(*request, requestSocket))
            continue;
        DecoderResult result;
        if (DecoderProtocol::readsFileDescriptor(request->operation)) {
            // A video is read where it lies, through the descriptor the program opened.
            result = serveVideoRequest(*request, received->descriptors.front().get());
            received->descriptors.clear();
        } else {
            const std::shared_ptr<const SealedMemory::Mapping> file =
                SealedMemory::Mapping::openInHelper(received->descriptors.front().get(), maxFileBytes);
            received->descriptors.clear();
            if (!file)
                return EXIT_FAILURE;
            const QByteArray bytes =
                QByteArray::fromRawData(reinterpret_cast<const char *>(file->data()), qsizetype(file->size()));
            result = serveRequest(*request, bytes);
        }
        const std::optional<DecoderProtocol::EncodedAnswer> answer =
            DecoderProtocol::encodeAnswer(request->operation, std::move(result), cpuMilliseconds());
        if (!answer || !DescriptorPassing::send(requestSocket, answer->datagram, answer->memory.get()))
            return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
