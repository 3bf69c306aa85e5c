/*
 * Bounds the thread count of video decoders that GStreamer creates inside a player the program
 * does not build itself. Installing looks up the needed functions in the libraries already loaded
 * and hooks the signal sent when an element joins a bin. A decoder with the right property first
 * gets a default count, then one computed from the size and frame rate in its first caps. Those
 * later settings go into a short record that can be read back. One mutex guards installation and
 * the record, since the hook and probe may run on other threads.
 */
#include "platform/media/PlayerDecoderThreads.h"

// Casts in GStreamer's macros are plain casts here: their checks would call into a library the
// program does not link.
#define G_DISABLE_CAST_CHECKS
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>

#include <dlfcn.h>

namespace {

// What the hook calls, from the libraries the back end loaded.
struct Calls {
    decltype(&g_signal_lookup) signalLookup = nullptr;
    decltype(&g_signal_add_emission_hook) addEmissionHook = nullptr;
    decltype(&g_value_get_object) valueGetObject = nullptr;
    decltype(&g_object_class_find_property) findProperty = nullptr;
    decltype(&g_object_set) objectSet = nullptr;
    decltype(&gst_bin_get_type) binType = nullptr;
    decltype(&gst_element_get_static_pad) staticPad = nullptr;
    decltype(&gst_pad_add_probe) addProbe = nullptr;
    decltype(&gst_object_unref) objectUnref = nullptr;
    decltype(&gst_event_parse_caps) parseCaps = nullptr;
    decltype(&gst_caps_get_size) capsSize = nullptr;
    decltype(&gst_caps_get_structure) capsStructure = nullptr;
    decltype(&gst_structure_get_int) structureInt = nullptr;
    decltype(&gst_structure_get_fraction) structureFraction = nullptr;
    decltype(&gst_element_get_factory) elementFactory = nullptr;
};

// Filled before the hook is added and not written again once installation has succeeded, so the
// callbacks read it without the mutex.
Calls calls;
std::mutex mutex;
bool installed = false;
std::deque<PlayerDecoderThreads::Tuned> record;

// The property FFmpeg's GStreamer decoders take their thread count from.
constexpr const char *threadsProperty = "max-threads";

template <typename Function>
bool found(void *library, const char *name, Function &into)
{
    // The target's type comes from the library's own header through decltype, so the cast yields
    // the declared signature.
    into = reinterpret_cast<Function>(::dlsym(library, name));
    return into != nullptr;
}

// Opens only what is loaded already: without a player there is nothing to tune.
bool loadCalls()
{
    // The handles are not closed, which keeps the libraries loaded while `calls` points into them.
    void *gobject = ::dlopen("libgobject-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    void *gstreamer = ::dlopen("libgstreamer-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!gobject || !gstreamer)
        return false;
    // Stops at the first missing name; the pointers found until then go unused, because install()
    // gives up.
    return found(gobject, "g_signal_lookup", calls.signalLookup)
        && found(gobject, "g_signal_add_emission_hook", calls.addEmissionHook)
        && found(gobject, "g_value_get_object", calls.valueGetObject)
        && found(gobject, "g_object_class_find_property", calls.findProperty)
        && found(gobject, "g_object_set", calls.objectSet) && found(gstreamer, "gst_bin_get_type", calls.binType)
        && found(gstreamer, "gst_element_get_static_pad", calls.staticPad)
        && found(gstreamer, "gst_pad_add_probe", calls.addProbe)
        && found(gstreamer, "gst_object_unref", calls.objectUnref)
        && found(gstreamer, "gst_event_parse_caps", calls.parseCaps)
        && found(gstreamer, "gst_caps_get_size", calls.capsSize)
        && found(gstreamer, "gst_caps_get_structure", calls.capsStructure)
        && found(gstreamer, "gst_structure_get_int", calls.structureInt)
        && found(gstreamer, "gst_structure_get_fraction", calls.structureFraction)
        && found(gstreamer, "gst_element_get_factory", calls.elementFactory);
}

int idealCores()
{
    // The standard lets this return 0 when the count is unknown.
    const int cores = int(std::thread::hardware_concurrency());
    return cores > 0 ? cores : 1;
}

QString decoderName(GstElement *element)
{
    GstElementFactory *factory = calls.elementFactory(element);
    // The name still belongs to the factory, so it is copied into the QString and not freed.
    const gchar *name = factory ? GST_OBJECT_NAME(factory) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

void setThreads(GstElement *element, QSize frame, double fps)
{
    const int threads = PlayerDecoderThreads::threadsFor(frame, fps, idealCores());
    // Set before the mutex is taken, so GStreamer code does not run under it. The closing nullptr
    // ends the property list.
    calls.objectSet(G_OBJECT(element), threadsProperty, threads, nullptr);
    const std::lock_guard lock(mutex);
    record.push_back({decoderName(element), frame, fps, threads});
    // Drops the oldest entries, so a long session keeps the last 64.
    while (record.size() > 64)
        record.pop_front();
}

// The stream's first caps reach the decoder's sink pad before the decoder opens FFmpeg's
// codec, which reads the thread count then.
GstPadProbeReturn capsArrived(GstPad *, GstPadProbeInfo *info, gpointer element)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    // Other events, such as the stream start, come before the caps; the probe stays in place for
    // them.
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    calls.parseCaps(event, &caps);
    // Stays empty when the caps lack a width or height, which threadsFor() takes as Full HD.
    QSize frame;
    double fps = 0;
    if (caps && calls.capsSize(caps) > 0) {
        const GstStructure *stream = calls.capsStructure(caps, 0);
        int width = 0, height = 0, numerator = 0, denominator = 0;
        if (calls.structureInt(stream, "width", &width) && calls.structureInt(stream, "height", &height))
            frame = QSize(width, height);
        // A rate of 30000/1001 gives about 29.97. A variable rate, written 0/1, gives 0, which
        // threadsFor() replaces with 30.
        if (calls.structureFraction(stream, "framerate", &numerator, &denominator) && denominator > 0)
            fps = double(numerator) / denominator;
    }
    setThreads(static_cast<GstElement *>(element), frame, fps);
    // The count is settled by the first caps, so the probe removes itself and later caps do not
    // change it.
    return GST_PAD_PROBE_REMOVE;
}

gboolean elementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    // TRUE keeps the emission hook installed; returning FALSE on any path would end the tuning of
    // later decoders.
    if (count < 2)
        return TRUE;
    // The first value is the bin that sent the signal, the second the element added. The pointer
    // is borrowed, so it is not unreferenced.
    auto *element = static_cast<GstElement *>(calls.valueGetObject(&values[1]));
    // Having the property is what marks an element as a decoder to tune, so no list of decoder
    // names is needed.
    if (!element || !calls.findProperty(G_OBJECT_GET_CLASS(element), threadsProperty))
        return TRUE;
    // Bounded from the start, with the stream's own numbers once its caps come.
    calls.objectSet(G_OBJECT(element), threadsProperty, PlayerDecoderThreads::threadsFor({}, 0, idealCores()), nullptr);
    if (GstPad *sink = calls.staticPad(element, "sink")) {
        calls.addProbe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, capsArrived, element, nullptr);
        // Gives back the reference that fetching the pad took; the probe stays with the pad.
        calls.objectUnref(sink);
    }
    return TRUE;
}

} // namespace

bool PlayerDecoderThreads::install()
{
    const std::lock_guard lock(mutex);
    if (installed)
        return true;
    if (!loadCalls())
        return false;
    // Every bin's "element-added": each element the pipelines' decode bins make is added to
    // exactly one bin.
    const guint signal = calls.signalLookup("element-added", calls.binType());
    // No such signal is known yet, for instance before the bin class is set up. `installed` stays
    // false, so a later call tries again.
    if (signal == 0)
        return false;
    installed = calls.addEmissionHook(signal, 0, elementAdded, nullptr, nullptr) != 0;
    return installed;
}

int PlayerDecoderThreads::threadsFor(QSize frame, double fps, int cores)
{
    // One thread is added for each started share of this pixel rate, on top of two: Full HD at 30
    // frames makes two shares and so 4 threads, 1280 by 720 at 30 makes 0.89, rounded up to one,
    // and so 3.
    constexpr double fullHdFifteen = 1920.0 * 1080 * 15;
    if (frame.isEmpty())
        frame = QSize(1920, 1080);
    // Written as a negated comparison so that NaN is caught along with zero and negative rates.
    if (!(fps > 0) || !std::isfinite(fps))
        fps = 30;
    const double pixelRate = double(frame.width()) * double(frame.height()) * fps;
    // The cap of 64 keeps an absurd rate within int for the conversion below.
    const double wanted = 2 + std::ceil(std::min(pixelRate / fullHdFifteen, 64.0));
    // The inner clamp keeps the upper bound at 2 or more, as std::clamp needs on a single core.
    // 3840 by 2160 at 60 wants 18 threads: it gets 8 on 8 cores and 16 on 32.
    return std::clamp(int(wanted), 2, std::clamp(cores, 2, 16));
}

QList<PlayerDecoderThreads::Tuned> PlayerDecoderThreads::tuned()
{
    const std::lock_guard lock(mutex);
    // A copy, oldest first, that the caller can read without the mutex.
    return QList<Tuned>(record.begin(), record.end());
}
