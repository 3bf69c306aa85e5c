/*
 * Records a cancellation in an atomic flag and signals it through an eventfd, while a thread-local
 * pointer, swapped in and put back by nested scopes, names the one that applies to the current
 * thread.
 */
#include "platform/codec/DecodeCancel.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace {

thread_local std::shared_ptr<DecodeCancel> currentCancel;

} // namespace

DecodeCancel::DecodeCancel() : m_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

DecodeCancel::~DecodeCancel()
{
    if (m_event >= 0)
        ::close(m_event);
}

void DecodeCancel::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    if (m_event >= 0) {
        const std::uint64_t one = 1;
        // Only a write interrupted by a signal is repeated. Nothing reads the counter here, so the
        // descriptor stays readable.
        while (::write(m_event, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

bool DecodeCancel::isCancelled() const
{
    return m_cancelled.load();
}

DecodeCancelScope::DecodeCancelScope(std::shared_ptr<DecodeCancel> cancel)
    : m_previous(std::exchange(currentCancel, std::move(cancel)))
{
}

DecodeCancelScope::~DecodeCancelScope()
{
    currentCancel = std::move(m_previous);
}

const std::shared_ptr<DecodeCancel> &DecodeCancelScope::current()
{
    return currentCancel;
}
