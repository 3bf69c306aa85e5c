#include "platform/media/PlayerWarmUp.h"

#include "platform/Dispatch.h"

#include <gst/gst.h>

#include <atomic>

#include <dlfcn.h>

namespace PlayerWarmUp {
namespace {

void warmUp()
{
    // Kept loaded: the back end's own use of the library finds it so.
    void *library = ::dlopen("libgstreamer-1.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return;
    const auto initCheck = reinterpret_cast<decltype(&gst_init_check)>(::dlsym(library, "gst_init_check"));
    const auto loadByName = reinterpret_cast<decltype(&gst_plugin_load_by_name)>(::dlsym(library, "gst_plugin_load_by_name"));
    const auto unref = reinterpret_cast<decltype(&gst_object_unref)>(::dlsym(library, "gst_object_unref"));
    if (!initCheck || !loadByName || !unref || !initCheck(nullptr, nullptr, nullptr))
        return;
    // What a played file's pipeline is made of: the decode bins, the type finders and queues,
    // the demuxers of the containers played, FFmpeg's and libvpx's decoders, the converter.
    for (const char *plugin : {"coreelements", "playback", "typefindfunctions", "isomp4", "matroska", "libav", "vpx",
                               "videoconvertscale"})
        if (GstPlugin *loaded = loadByName(plugin))
            unref(loaded);
}

} // namespace

void start()
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    Dispatch::async(Dispatch::Priority::userInitiated, warmUp);
}

} // namespace PlayerWarmUp
