#pragma once

#include <QString>

#include <mutex>

// The process-wide set-up of the XMP library: the parser initialised once (with a lock so the
// toolkit may be used from several threads), the library's own log output silenced, HEIF
// metadata reading switched on and our custom namespace registered. Every metadata operation
// calls ensureXmpEnvironment() first; call it once on the main thread before starting worker
// threads as well. Cheap after the first call.
void ensureXmpEnvironment();

// Held around every call that parses or serializes XMP (packets and picture files): the
// toolkit's own locking does not make concurrent serialization safe, and metadata work is
// small next to the pixel work around it.
std::unique_lock<std::recursive_mutex> lockXmpToolkit();

// The user's own fields live here, as "kvp:Name".
inline const QString customNamespaceURI = QStringLiteral("urn:kolvane:custom/");
inline const QString customNamespacePrefix = QStringLiteral("kvp");

// Switches the calling thread to the "C" locale for numbers while it lives, so the library's
// printf-style formatting writes points whatever the process locale says.
class ScopedCNumericLocale {
public:
    ScopedCNumericLocale();
    ~ScopedCNumericLocale();
    ScopedCNumericLocale(const ScopedCNumericLocale &) = delete;
    ScopedCNumericLocale &operator=(const ScopedCNumericLocale &) = delete;

private:
    void *previous_ = nullptr;  // locale_t, kept out of this header
    void *mine_ = nullptr;
};
