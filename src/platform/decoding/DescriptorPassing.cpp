/*
 * Wraps sendmsg and recvmsg so that a datagram and its descriptors travel as one message. send
 * attaches exactly one descriptor, while receive takes up to four and puts them into UniqueFds
 * before it judges the message. Both start again when a signal interrupts them.
 */
#include "platform/decoding/DescriptorPassing.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace DescriptorPassing {

namespace {

// Room for a few descriptors: a peer that sends more than we expect is refused, not obeyed.
constexpr std::size_t maxDescriptors = 4;

} // namespace

bool send(int socket, const QByteArray &datagram, int fd)
{
    // iovec has no const form; sendmsg only reads from the buffer.
    iovec part{const_cast<char *>(datagram.constData()), std::size_t(datagram.size())};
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
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    ssize_t sent = 0;
    do
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == datagram.size();
}

std::optional<Message> receive(int socket, std::size_t maxBytes, int flags)
{
    Message received;
    received.datagram.resize(qsizetype(maxBytes));
    iovec part{received.datagram.data(), maxBytes};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * maxDescriptors)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | flags);
    while (got < 0 && errno == EINTR);
    // Every descriptor that came along is ours to close, whatever else is wrong.
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
            for (std::size_t i = 0; i < (header->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                // The count comes from the header's length: on a 64-bit system two descriptors
                // give 24 - 16 = 8 bytes, so 2. memcpy is used because CMSG_DATA need not be
                // aligned for an int.
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                received.descriptors.emplace_back(fd);
            }
    // Zero means that the peer hung up. On this return `received` goes away and closes the
    // descriptors collected above.
    if (got <= 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
        return std::nullopt;
    received.datagram.resize(qsizetype(got));
    return received;
}

} // namespace DescriptorPassing
