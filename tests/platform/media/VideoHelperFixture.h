#pragma once

// Video reading through the sandboxed decoder helper, as the program does it: a pool over the
// shipped helper (or its test build, with the hooks) and its reader installed for the media
// layer while a scope lives.

#include "platform/decoding/DecoderPool.h"
#include "platform/media/VideoReading.h"

#include <QString>

#include <memory>

namespace VideoHelperFixture {

enum class Road { inProcess, helper };
const char *roadName(Road road);

// The shipped helper beside the test binary, or its test build with the hooks.
// KOLVANE_DEBUG_DECODER names another program to run instead (a wrapper under strace).
QString helperProgram(bool withTestHooks = false);

// Confined helpers, two for the foreground, with the program's own time limits.
DecoderPool::Settings settings(bool withTestHooks = false);

// One pool for the whole binary over the shipped helper.
DecoderPool &sharedPool();

// While it lives, the media layer reads through the given road; the reader before comes back
// when it goes.
class RoadScope {
public:
    explicit RoadScope(Road road);
    explicit RoadScope(DecoderPool &pool);
    ~RoadScope();
    RoadScope(const RoadScope &) = delete;
    RoadScope &operator=(const RoadScope &) = delete;

private:
    std::shared_ptr<VideoReading> m_previous;
};

} // namespace VideoHelperFixture
