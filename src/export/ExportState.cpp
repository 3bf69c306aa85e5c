/*
 * Holds the options for one export and estimates the size of the result by encoding it in the
 * background. Option changes made here go through assign(), which announces them and starts a
 * short delay; when no newer change has come by its end, copies of the inputs go to the queue, and
 * the byte count returns to the main thread. A generation number ties each delay and result to the
 * change that caused it, so late ones are dropped. Width, height and percentage are all worked out
 * from the original size.
 */
#include "export/ExportState.h"

#include "files/EncodeForExport.h"
#include "platform/ByteCountFormat.h"
#include "platform/Dispatch.h"
#include "platform/Rounding.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

const QString ExportState::pendingText = QStringLiteral("…");
const QString ExportState::failedText = QStringLiteral("Can't encode");

namespace {

// Takes 64 bits so that a large value is limited before it is narrowed to int.
int clampedSide(std::int64_t side)
{
    return int(std::clamp<std::int64_t>(side, ExportState::minimumSide, ExportState::maximumSide));
}

// round(value) held to 1…20000; a value too large to round is past the upper end anyway.
int roundedSide(double value)
{
    // NaN would pass through every comparison below as false, so it is settled first.
    if (std::isnan(value))
        return ExportState::minimumSide;
    const std::optional<std::int64_t> rounded = Rounding::roundAway(value, INT64_MIN / 2, INT64_MAX / 2);
    if (!rounded)
        return value < 0 ? ExportState::minimumSide : ExportState::maximumSide;
    return clampedSide(*rounded);
}

// The encodes running on any state's queue.
class RunningEstimates {
public:
    static RunningEstimates &shared()
    {
        // Never destroyed: an encode may still finish while the process ends.
        static RunningEstimates *const running = new RunningEstimates;
        return *running;
    }

    void begin()
    {
        const std::lock_guard lock(m_mutex);
        ++m_count;
    }

    void end()
    {
        // Waiters are woken only when the last encode ends, as they wait for a count of zero.
        const std::lock_guard lock(m_mutex);
        if (--m_count == 0)
            m_idle.notify_all();
    }

    bool waitUntilNone(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        const auto none = [this] { return m_count == 0; };
        // A negative timeout waits without limit; zero just reports whether anything is running.
        if (timeoutMs < 0) {
            m_idle.wait(lock, none);
            return true;
        }
        return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), none);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_count = 0;
};

} // namespace

// Counts encodes already handed to a queue, for all states together. A state still in its delay is
// not waited for.
bool ExportState::waitForRunningEstimates(int timeoutMs)
{
    return RunningEstimates::shared().waitUntilNone(timeoutMs);
}

// The members that read the snapshot must be declared before m_snapshot, which moves from it,
// since members are initialised in declaration order. Sides of at least 1 keep the later divisions
// from dividing by zero. An empty encoder means encodeForExport.
ExportState::ExportState(CanvasSnapshot snapshot, std::optional<ImageMetadata> metadata, ExportOptions options,
                         Encoder encoder, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_estimated(pendingText),
      m_original(std::max(1, snapshot.width), std::max(1, snapshot.height)),
      m_frameCount(int(snapshot.frames.size())),
      m_snapshot(std::move(snapshot)),
      m_metadata(std::move(metadata)),
      m_queue(std::make_shared<SerialQueue>(queueLabel(), Dispatch::Priority::userInitiated)),
      m_encoder(encoder ? std::move(encoder) : Encoder(&encodeForExport))
{
    scheduleEstimate();
}

ExportState::~ExportState() = default;

QString ExportState::queueLabel()
{
    return QStringLiteral("Kolvane.export-estimate");
}

// ---- Published fields ------------------------------------------------------------------------

void ExportState::assign(ExportOptions options)
{
    m_options = std::move(options);
    Q_EMIT optionsChanged();
    scheduleEstimate();
}

void ExportState::setOptions(const ExportOptions &options)
{
    assign(options);
}

void ExportState::setType(const QString &type)
{
    setField(&ExportOptions::type, type);
}

void ExportState::setQuality(double quality)
{
    setField(&ExportOptions::quality, quality);
}

void ExportState::setSmooth(bool smooth)
{
    setField(&ExportOptions::smooth, smooth);
}

void ExportState::setAllFrames(bool allFrames)
{
    setField(&ExportOptions::allFrames, allFrames);
}

void ExportState::setTransparent(bool transparent)
{
    setField(&ExportOptions::transparent, transparent);
}

void ExportState::setBackground(const QColor &background)
{
    // An invalid colour becomes white, and a half-clear red becomes solid red.
    QColor opaque = background.isValid() ? background.toRgb() : QColor(Qt::white);
    opaque.setAlpha(255);
    setField(&ExportOptions::background, opaque);
}

void ExportState::setMetadata(MetadataPolicy policy)
{
    setField(&ExportOptions::metadata, policy);
}

void ExportState::setKeepRatio(bool keepRatio)
{
    // The switch is not part of the options: turning it on neither resizes anything nor restarts
    // the estimate, and takes effect at the next width or height.
    if (m_keepRatio == keepRatio)
        return;
    m_keepRatio = keepRatio;
    Q_EMIT keepRatioChanged();
}

void ExportState::setEstimated(const QString &text)
{
    if (m_estimated == text)
        return;
    m_estimated = text;
    Q_EMIT estimatedChanged();
}

// ---- The estimate ----------------------------------------------------------------------------

void ExportState::scheduleEstimate()
{
    // Three quick changes numbered 5, 6 and 7 start three timers, but the first two find 7 here
    // and stop, so one encode runs.
    const int g = ++m_generation;
    m_estimatedBytes.reset();
    setEstimated(pendingText);
    // The state is the timer's context: a state gone by then cancels the job. Earlier jobs
    // stay and find themselves stale.
    QTimer::singleShot(estimateDelayMs, this, [this, g] {
        if (m_generation == g)
            startEncode(g);
    });
}

void ExportState::startEncode(int g)
{
    // The task holds copies and a weak reference it never reads off the main thread, and a
    // share of its queue, so the state's end does not wait for a running encode.
    RunningEstimates::shared().begin();
    m_queue->async([queue = m_queue, encoder = m_encoder, snapshot = m_snapshot, metadata = m_metadata,
                    options = m_options, self = QPointer<ExportState>(this), g] {
        std::optional<qint64> bytes;
        try {
            if (const Result<QByteArray> encoded = encoder(snapshot, metadata, options))
                bytes = encoded->size();
        } catch (...) {
            // An encode that cannot finish (out of memory, say) is a failed estimate, not a
            // pending one for ever.
            bytes.reset();
        }
        // The generation is checked again on the main thread because the options may have changed
        // during the encode. Its work is not cut short; its result is ignored.
        Dispatch::toMain([self, g, bytes] {
            if (self && self->m_generation == g)
                self->finishEstimate(bytes);
        });
        // Comes after the result is posted, so a waiter that returns knows it was sent, though
        // perhaps not yet delivered.
        RunningEstimates::shared().end();
    });
}

void ExportState::finishEstimate(std::optional<qint64> bytes)
{
    // Set before the signal, so a listener finds the byte count that matches the text.
    m_estimatedBytes = bytes;
    setEstimated(bytes ? formattedFileSize(*bytes) : failedText);
}

// ---- Size rules ------------------------------------------------------------------------------

void ExportState::setWidth(int width)
{
    // Both sides change in a copy that is assigned once, giving one signal and one estimate.
    ExportOptions changed = m_options;
    const int w = clampedSide(width);
    changed.width = w;
    // For a 4000 by 3000 original, width 1000 gives height 3000 * 0.25 = 750. A very flat picture
    // still gets at least the minimum side.
    if (m_keepRatio)
        changed.height = roundedSide(m_original.height() * (double(w) / m_original.width()));
    assign(std::move(changed));
}

void ExportState::setHeight(int height)
{
    ExportOptions changed = m_options;
    const int h = clampedSide(height);
    changed.height = h;
    if (m_keepRatio)
        changed.width = roundedSide(m_original.width() * (double(h) / m_original.height()));
    assign(std::move(changed));
}

int ExportState::percent() const
{
    const double w = shownWidth();
    // Follows the width alone: 1000 of 4000 is 25, whatever the height.
    return int(Rounding::roundAway(w / m_original.width() * 100).value_or(100));
}

void ExportState::setPercent(int percent)
{
    // Anything below 1 counts as 1%. Both sides scale even when proportions are not kept, so 50
    // turns 4000 by 3000 into 2000 by 1500.
    const double s = std::max(percent, 1) / 100.0;
    ExportOptions changed = m_options;
    changed.width = roundedSide(m_original.width() * s);
    changed.height = roundedSide(m_original.height() * s);
    assign(std::move(changed));
}
