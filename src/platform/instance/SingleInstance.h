#pragma once

#include "platform/instance/InstanceLink.h"
#include "platform/instance/InstanceMessage.h"
#include "platform/instance/InstancePlaces.h"
#include "platform/instance/InstanceServer.h"

#include <QList>
#include <QLockFile>

#include <functional>
#include <memory>
#include <optional>

// One copy of the program per user. The copy holding the lock is the primary: it listens on the
// socket and receives what the others send. A copy that does not get the lock connects to the
// primary; that connection is the "other" copy it hands its files to. The lock decides, never a
// probe, so copies started together end with one primary.
class SingleInstance {
public:
    enum class Role {
        none,      // not started
        primary,   // holds the lock and listens
        secondary, // connected to the primary
        alone,     // runs on its own without a channel (the arrangement is off or unusable)
    };
    using Receiver = std::function<void(const InstanceMessage &)>;

    // `receiver` gets every message on the main thread, once deliverMessages() has been called;
    // what arrives before waits. `runtimeRoot` is the user's runtime folder.
    explicit SingleInstance(Receiver receiver, QString runtimeRoot = InstancePlaces::defaultRuntimeRoot(),
                            InstanceLink::Timing timing = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the lock and listens, or else connects to the primary; when neither works (the lock's
    // holder is not listening), tries the lock once more. Runs once.
    Role start();

    // Neither locks nor listens nor connects: a separate instance started on purpose.
    Role runAlone();

    Role role() const { return m_role; }
    bool hasOther() const { return m_role == Role::secondary; }

    // Sends through the connection to the primary and waits for the acknowledgement. False when
    // there is no working primary (and always when this copy is not a secondary).
    bool send(const InstanceMessage &message);

    // After the primary failed us: drops the connection and takes over, taking the lock when its
    // holder has gone; alone when it is still held (a hung primary).
    Role becomePrimary();

    // From now on, and for what waited, messages go to the receiver.
    void deliverMessages();

    // At a normal quit: stops listening (the socket goes) and gives up the lock (its file goes),
    // so nothing of this copy stays behind; the next copy to start becomes the primary without
    // finding a dead one's traces. Afterwards this copy runs alone. (A copy killed outright
    // leaves both; the next start copes with that too.)
    void stop();

    const std::optional<InstancePlaces> &places() const { return m_places; }

private:
    Role takeLock();
    void receive(const InstanceMessage &message);

    Receiver m_receiver;
    QString m_runtimeRoot;
    InstanceLink::Timing m_timing;
    Role m_role = Role::none;
    std::optional<InstancePlaces> m_places;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<InstanceServer> m_server;
    std::unique_ptr<InstanceLink> m_link;
    bool m_delivering = false;
    QList<InstanceMessage> m_waiting;
};

QString rawValue(SingleInstance::Role role);
