/*
 * Hands out rising numbers under one lock, so two threads cannot draw the same one.
 */
#include "model/LayerVersion.h"

#include <mutex>

namespace {
std::mutex layerVersionLock;
std::int64_t layerVersionCounter = 0;
} // namespace

namespace LayerVersion {

std::int64_t next()
{
    std::lock_guard lock(layerVersionLock);
    return ++layerVersionCounter;
}

} // namespace LayerVersion
