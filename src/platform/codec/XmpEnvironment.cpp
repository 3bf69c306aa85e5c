/*
 * Sets up the XMP library once per process and supplies the two guards, a lock and a thread-local
 * locale, that callers hold around its work.
 */
#include "platform/codec/XmpEnvironment.h"

#include <exiv2/exiv2.hpp>

#include <locale.h>

#include <mutex>

namespace {

std::mutex &toolkitMutex()
{
    static std::mutex m;
    return m;
}

// The parser's lock callback; its mutex is separate from the one lockXmpToolkit hands out.
void lockToolkit(void *, bool lock)
{
    if (lock)
        toolkitMutex().lock();
    else
        toolkitMutex().unlock();
}

locale_t cNumericLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

std::unique_lock<std::recursive_mutex> lockXmpToolkit()
{
    // Recursive, so a thread already holding the lock may take it again.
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
    // uselocale affects the calling thread alone and returns the locale it replaces. If the C
    // locale could not be made, previous_ stays null and the destructor restores nothing.
    if (locale_t c = cNumericLocale())
        previous_ = static_cast<void *>(uselocale(c));
}

ScopedCNumericLocale::~ScopedCNumericLocale()
{
    if (previous_)
        uselocale(static_cast<locale_t>(previous_));
}
