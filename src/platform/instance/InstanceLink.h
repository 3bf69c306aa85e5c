#pragma once

#include "platform/instance/InstanceMessage.h"
#include "platform/instance/LocalStream.h"

#include <QString>

#include <memory>

// A connection to the primary copy, from a copy that did not get the instance lock. Every call
// blocks: the copy that hands its files over has nothing else to do meanwhile.
class InstanceLink {
public:
    struct Timing {
        int connectWindowMs = 2000; // the primary may still be starting to listen
        int retryMs = 50;
        // How long a message waits for its acknowledgement before this copy goes on without
        // the primary (a stopped or hung one); the message's deadline says so to the primary.
        int acknowledgementMs = 3000;
    };

    // Connects to the socket at `socketPath`, trying again every retryMs while nobody listens
    // there, for up to connectWindowMs. None when no connection was made.
    static std::unique_ptr<InstanceLink> connect(const QString &socketPath, Timing timing);
    static std::unique_ptr<InstanceLink> connect(const QString &socketPath) { return connect(socketPath, Timing{}); }

    ~InstanceLink();
    InstanceLink(const InstanceLink &) = delete;
    InstanceLink &operator=(const InstanceLink &) = delete;

    // Sends one message, waits for its acknowledgement and confirms it: true once the primary
    // has the message to act on. False when the connection was refused or closed, or no
    // acknowledgement came within acknowledgementMs: the connection is then closed and the
    // primary, should it read the message later, drops it, so the caller may act on it itself.
    bool send(const InstanceMessage &message);

    void close();

private:
    InstanceLink(LocalStream socket, Timing timing);

    LocalStream m_socket;
    Timing m_timing;
};
