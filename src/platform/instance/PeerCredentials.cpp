/*
 * Asks the kernel which user is at the other end of a connected local socket.
 */
#include "platform/instance/PeerCredentials.h"

#include <sys/socket.h>

std::optional<uid_t> peerUserOf(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
    ucred credentials {};
    socklen_t length = sizeof credentials;
    // A shorter answer might leave the uid unfilled.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}
