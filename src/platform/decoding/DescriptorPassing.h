#pragma once

// One datagram over a SOCK_SEQPACKET socket with file descriptors beside it (SCM_RIGHTS): how
// the program and its decoder helpers hand each other sealed memory.

#include "platform/decoding/SealedMemory.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <vector>

namespace DescriptorPassing {

// Sends the datagram whole with one descriptor; false when the peer is gone or refused it.
// Never raises SIGPIPE.
bool send(int socket, const QByteArray &datagram, int fd);

struct Message {
    QByteArray datagram;
    std::vector<UniqueFd> descriptors;  // closed with the message unless taken
};

// The next datagram of at most maxBytes with whatever descriptors came along (close-on-exec);
// none when the peer hung up, on an error, or when the datagram or its descriptors did not fit.
// `flags` adds to recvmsg's (MSG_DONTWAIT, for instance).
std::optional<Message> receive(int socket, std::size_t maxBytes, int flags = 0);

} // namespace DescriptorPassing
