/*
 * Decides which role this copy plays and passes messages accordingly. Starting tries the lock,
 * then a connection, then the lock again; the primary's server feeds receive(), which queues
 * messages until delivery is switched on. A secondary sends through its link and can later take
 * over by the same lock step that starting uses.
 */
#include "platform/instance/SingleInstance.h"

SingleInstance::SingleInstance(Receiver receiver, QString runtimeRoot, InstanceLink::Timing timing)
    : m_receiver(std::move(receiver)), m_runtimeRoot(std::move(runtimeRoot)), m_timing(timing)
{
}

SingleInstance::~SingleInstance()
{
    // Ends the server while the members its callback uses still exist; m_waiting, declared later,
    // would otherwise be destroyed before it.
    stop();
}

void SingleInstance::stop()
{
    // Stop listening before the lock goes, so the next primary never finds our socket live.
    m_server.reset();
    m_link.reset();
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    // A copy that never started stays at none, so start() still works after this.
    if (m_role != Role::none)
        m_role = Role::alone;
}

SingleInstance::Role SingleInstance::start()
{
    if (m_role != Role::none)
        return m_role;
    m_places = InstancePlaces::prepare(m_runtimeRoot);
    if (!m_places)
        return m_role = Role::alone;
    m_lock = std::make_unique<QLockFile>(m_places->lockPath);
    // Never stale by age: a primary may run for weeks. A dead holder is still found by its id.
    m_lock->setStaleLockTime(0);
    if (takeLock() == Role::primary)
        return m_role;
    m_link = InstanceLink::connect(m_places->socketPath, m_timing);
    if (m_link)
        return m_role = Role::secondary;
    // The holder never listened within the window: it may have died meanwhile.
    return m_role = takeLock();
}

SingleInstance::Role SingleInstance::runAlone()
{
    if (m_role == Role::none)
        m_role = Role::alone;
    return m_role;
}

SingleInstance::Role SingleInstance::takeLock()
{
    // Leaves m_role untouched, so the callers assign the returned role themselves.
    if (!m_lock || !m_places || !m_lock->tryLock(0))
        return Role::alone;
    m_server = std::make_unique<InstanceServer>([this](const InstanceMessage &message) { receive(message); });
    if (!m_server->listen(m_places->socketPath)) {
        m_server.reset();
        // A holder that does not listen would keep other copies from becoming primary.
        m_lock->unlock();
        return m_role = Role::alone;
    }
    return m_role = Role::primary;
}

bool SingleInstance::send(const InstanceMessage &message)
{
    return m_role == Role::secondary && m_link && m_link->send(message);
}

SingleInstance::Role SingleInstance::becomePrimary()
{
    if (m_role != Role::secondary)
        return m_role;
    // The old connection goes first, as a primary has no use for a link.
    m_link.reset();
    return m_role = takeLock();
}

void SingleInstance::deliverMessages()
{
    m_delivering = true;
    while (!m_waiting.isEmpty()) {
        // Removed before the call, so a nested deliverMessages() cannot hand it over twice.
        const InstanceMessage message = m_waiting.takeFirst();
        if (m_receiver)
            m_receiver(message);
    }
}

void SingleInstance::receive(const InstanceMessage &message)
{
    if (!m_delivering) {
        m_waiting.append(message);
        return;
    }
    if (m_receiver)
        m_receiver(message);
}

QString rawValue(SingleInstance::Role role)
{
    switch (role) {
    case SingleInstance::Role::none: return QStringLiteral("none");
    case SingleInstance::Role::primary: return QStringLiteral("primary");
    case SingleInstance::Role::secondary: return QStringLiteral("secondary");
    case SingleInstance::Role::alone: return QStringLiteral("alone");
    }
    return {};
}
