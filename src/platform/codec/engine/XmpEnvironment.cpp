/*
 * Sets up the process-wide state the Exiv2 XMP toolkit needs and guards its use. Callers run
 * ensureXmpEnvironment first, then take lockXmpToolkit and put a ScopedCNumericLocale on the stack
 * while they parse or write.
 */
#include "platform/codec/XmpEnvironment.h"

#include "platform/codec/MetadataExiv2.h"

#include <locale.h>

#include <mutex>

namespace {

std::mutex &toolkitMutex()
{
    static std::mutex m;
    return m;
}

void lockToolkit(void *, bool lock)
{
    if (lock)
        toolkitMutex().lock();
    else
        toolkitMutex().unlock();
}

}  // namespace

std::unique_lock<std::recursive_mutex> lockXmpToolkit()
{
    // Recursive, so a thread already holding the lock may take it again. It is separate from the
    // mutex the toolkit locks through its callback.
    static std::recursive_mutex m;
    return std::unique_lock<std::recursive_mutex>(m);
}

void ensureXmpEnvironment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
            Exiv2::XmpParser::initialize(lockToolkit, nullptr);
#ifdef EXV_ENABLE_BMFF
            Exiv2::enableBMFF(true);
#endif
            Exiv2::XmpProperties::registerNs(customNamespaceURI.toStdString(),
                                             customNamespacePrefix.toStdString());
        } catch (...) {
            // Leaves custom fields unusable; every operation on them then gives none.
        }
    });
}

ScopedCNumericLocale::ScopedCNumericLocale()
{
    // Only the numeric category changes; text handling keeps the thread's locale.
    const locale_t current = uselocale(static_cast<locale_t>(nullptr));
    const locale_t base = duplocale(current);
    if (!base)
        return;
    // On success newlocale takes over `base`, so only `mixed` is left to free; on failure `base`
    // is still ours.
    const locale_t mixed = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!mixed) {
        freelocale(base);
        return;
    }
    mine_ = static_cast<void *>(mixed);
    previous_ = static_cast<void *>(uselocale(mixed));
}

ScopedCNumericLocale::~ScopedCNumericLocale()
{
    if (!mine_)
        return;
    // The old locale goes back first, since a locale in use must not be freed. uselocale works per
    // thread, so the object must end on the thread that made it.
    uselocale(static_cast<locale_t>(previous_));
    freelocale(static_cast<locale_t>(mine_));
}
