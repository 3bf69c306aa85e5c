#pragma once

#include <QtGlobal>

#include <optional>
#include <sys/types.h>

// The user a connected local socket's peer ran as when it connected (SO_PEERCRED); none when the
// descriptor is not such a socket.
std::optional<uid_t> peerUserOf(qintptr socketDescriptor);
