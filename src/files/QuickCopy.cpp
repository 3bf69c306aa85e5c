/*
 * Makes a reduced copy of a large JPEG while the full picture is still being decoded.
 * requestBeside hands the work to a worker, where the header gives the upright size and make does
 * the reduced decode; finish then opens the latch and runs the callbacks whenDone left. The
 * results in a Beside are written before its latch opens, so readers wait for that first. A
 * finished copy counts only while the full size and screen side it was made for still match.
 */
#include "files/QuickCopy.h"

#include "platform/codec/DecodeCancel.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/codec/JpegHeader.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace {

std::atomic<int> storedSide{QuickCopy::defaultScreenSide};

int clampedSide(double side)
{
    // A NaN would pass through the clamp, and turning it into an int is undefined.
    if (!std::isfinite(side))
        return QuickCopy::defaultScreenSide;
    return int(std::clamp(std::trunc(side), 1024.0, 6144.0));
}

} // namespace

namespace QuickCopy {

int screenSide()
{
    return storedSide.load(std::memory_order_relaxed);
}

int screenSideFor(const QList<double> &longerSidesInPixels)
{
    if (longerSidesInPixels.isEmpty())
        return defaultScreenSide;
    return clampedSide(*std::max_element(longerSidesInPixels.begin(), longerSidesInPixels.end()));
}

void setScreenSide(int side)
{
    storedSide.store(clampedSide(side), std::memory_order_relaxed);
}

void measureScreens()
{
    QList<double> sides;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QSize size = screen->geometry().size();
        // Geometry is in device-independent pixels: 1920 × 1200 at a ratio of 1.5 counts as 2880.
        sides.append(std::max(size.width(), size.height()) * screen->devicePixelRatio());
    }
    storedSide.store(screenSideFor(sides), std::memory_order_relaxed);
}

std::optional<int> subsampleFactor(int longest, int side)
{
    const int target = side * 3 / 4;
    // With side 3024 the target is 2268: a longest side of 20000 gives 8 (2500 left), 6000 gives 2
    // (3000 left), and 4000 gives none, as half of it is only 2000.
    for (int factor : {8, 4, 2})
        if (longest / factor >= target)
            return factor;
    return std::nullopt;
}

std::optional<QImage> make(const QByteArray &bytes, int width, int height)
{
    if (width < 1 || height < 1 || qint64(width) * height < 4000000)
        return std::nullopt;
    if (PictureType::identifierForBytes(bytes) != PictureType::jpeg())
        return std::nullopt;
    const std::optional<int> factor = subsampleFactor(std::max(width, height), screenSide());
    if (!factor)
        return std::nullopt;
    // The decoder turns the reduced picture upright and converts its colours as the full
    // decode does.
    Result<QImage> reduced = decodeSubsampledJPEG(bytes, *factor);
    if (!reduced || reduced->isNull())
        return std::nullopt;
    const double fullAspect = double(width) / height;
    const double reducedAspect = double(reduced->width()) / reduced->height();
    // Catches a reduced picture whose sides do not fit the stated ones: 1.5 expected against 0.67
    // when width and height are swapped.
    if (std::abs(reducedAspect - fullAspect) >= 0.02)
        return std::nullopt;
    if (reduced->format() != QImage::Format_RGBA8888_Premultiplied)
        return reduced->convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    return *reduced;
}

std::shared_ptr<Beside> requestBeside(const QByteArray &bytes)
{
    if (PictureType::identifierForBytes(bytes) != PictureType::jpeg())
        return nullptr;
    auto beside = std::make_shared<Beside>();
    // The caller's lane and cancel are fetched on its own thread and put in force again on the
    // worker.
    const DecodeLane lane = DecodeLaneScope::current();
    Dispatch::async(Dispatch::Priority::userInteractive, [beside, bytes, lane, cancel = DecodeCancelScope::current()] {
        // The latch opens whatever happens, or a waiter would wait for ever.
        try {
            const DecodeLaneScope scope(lane);
            const DecodeCancelScope cancelScope(cancel);
            // The header is read here, not in a helper: the copy's decode waits for it.
            if (const std::optional<PictureHeader> header = readJpegHeader(bytes);
                header && header->width && header->height && *header->width <= INT_MAX && *header->height <= INT_MAX) {
                const QSize stated(int(*header->width), int(*header->height));
                // Orientations 5 to 8 swap the sides: 6000 × 4000 as stored is 4000 × 6000
                // upright.
                const QSize upright = header->orientation >= 5 && header->orientation <= 8 ? stated.transposed() : stated;
                beside->size = upright;
                beside->header = header;
                // Noted before make reads the side itself, so a change in between shows as a
                // mismatch and the copy is not used.
                beside->screenSide = screenSide();
                beside->image = make(bytes, upright.width(), upright.height());
            }
        } catch (...) {
            // An invalid size matches no real picture, so takeBeside makes the copy anew.
            beside->size = QSize();
            beside->header.reset();
            beside->image.reset();
        }
        beside->finish();
    });
    return beside;
}

void Beside::whenDone(std::function<void()> then)
{
    {
        std::lock_guard lock(m_mutex);
        // Tested under the lock that finish signals under, so a callback is either queued before
        // the swap or run here, never lost.
        if (!done.isSignalled()) {
            m_then.push_back(std::move(then));
            return;
        }
    }
    then();
}

void Beside::finish()
{
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(m_mutex);
        done.signal();
        waiting.swap(m_then);
    }
    // Run without the lock, so a callback may call whenDone again.
    for (const std::function<void()> &then : waiting)
        then();
}

std::optional<Look> lookOf(const Beside &beside, const QString &type, qint64 byteCount)
{
    if (!beside.image || !beside.header || beside.image->isNull())
        return std::nullopt;
    return Look{*beside.image, beside.size, headerFacts(type, byteCount, *beside.header)};
}

std::optional<QImage> copyFor(const Beside &beside, QSize full)
{
    if (beside.size == full && beside.screenSide == screenSide())
        return beside.image;
    return std::nullopt;
}

Taken takeBesideIfDone(const std::shared_ptr<Beside> &beside, const QByteArray &bytes, QSize full, int patienceMs)
{
    if (beside && !beside->done.tryWait(patienceMs))
        return Taken{std::nullopt, true};
    // The patience bounds only the wait: with no helper, or one made for another size, the copy is
    // made here on the calling thread.
    return Taken{takeBeside(beside, bytes, full), false};
}

std::optional<QImage> takeBeside(const std::shared_ptr<Beside> &beside, const QByteArray &bytes, QSize full)
{
    if (beside) {
        beside->done.wait();
        if (beside->size == full && beside->screenSide == screenSide())
            return beside->image;
    }
    return make(bytes, full.width(), full.height());
}

} // namespace QuickCopy
