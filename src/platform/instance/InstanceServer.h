#pragma once

#include "platform/instance/InstanceMessage.h"

#include <QString>

#include <functional>
#include <memory>

class QThread;

// The primary copy's end of the local socket. It listens on a thread of its own, so that a peer
// is answered at once however busy the main thread is: it drops a peer of another user, reads
// framed messages (a peer may send several, one after the other), acknowledges each valid one as
// soon as it is read and hands it to the receiver on the main thread once the peer confirms it.
// A malformed or oversized frame, or a message read after its sender's deadline, ends the
// connection without an acknowledgement; a message the peer never confirms is dropped.
class InstanceServer {
public:
    using Receiver = std::function<void(const InstanceMessage &)>;

    explicit InstanceServer(Receiver receiver);
    ~InstanceServer();
    InstanceServer(const InstanceServer &) = delete;
    InstanceServer &operator=(const InstanceServer &) = delete;

    // Removes a socket left at `socketPath` and listens there, for this user only; returns once
    // listening has started or failed. Only the holder of the instance lock may call it: the
    // removal would otherwise take the socket from a live primary.
    bool listen(const QString &socketPath);
    bool isListening() const;

    // How long a connected peer may keep silent before it is dropped.
    static constexpr int idleMs = 30000;

private:
    Receiver m_receiver;
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<QThread> m_thread;
};
