#pragma once

#include "platform/Dispatch.h"
#include "platform/codec/PictureDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A reduced copy of a large JPEG photo, made by letting the JPEG decoder subsample (by 8, 4 or
// 2) so that a screen-sized picture shows almost at once. The reduction is chosen from the
// largest screen's side, measured once at launch.
namespace QuickCopy {

inline constexpr int defaultScreenSide = 3024;

// The screen side in pixels: 3024 until measureScreens runs. Readable from any thread.
int screenSide();
// Sets the screen side from the screens' larger sides in device pixels: the largest of them,
// 3024 without any, truncated and clamped to 1024...6144. Main thread, once at launch.
void measureScreens();
// The clamped screen side for those larger sides (what measureScreens stores).
int screenSideFor(const QList<double> &longerSidesInPixels);
// Stores a screen side as measureScreens would (clamped); for tests and the launch code.
void setScreenSide(int side);

// The subsample factor for a picture whose longer side is `longest`: the first of 8, 4, 2 that
// still leaves at least three quarters of the screen side; none when even 2 leaves less.
std::optional<int> subsampleFactor(int longest, int screenSide);

// The upright quick copy of JPEG bytes whose full upright picture is width × height; none for
// pictures under 4,000,000 pixels, other types, a reduction that would be too small, a reduced
// picture whose aspect differs by 0.02 or more from the full one, or a failed decode. The copy
// gets the same colour conversion as the full decode. Pure apart from the screen side.
std::optional<QImage> make(const QByteArray &bytes, int width, int height);

// A copy made beside the full decode: the header tells the upright size the decode will give,
// so the copy can be made on another worker (on the caller's decode lane, called off with the
// caller's DecodeCancel) while the caller decodes. `size` and `screenSide` say what it was made
// for; `image` is none where make gave none. Read them after `done`, which opens exactly once
// whatever happened; every wait after the first passes at once.
class Beside {
public:
    Latch done;
    std::optional<QImage> image;
    QSize size;
    int screenSide = 0;
    // What the header read for it said; none when it could not be read.
    std::optional<PictureHeader> header;

    // Runs `then` once the copy is done: at once on the calling thread when it is, else on the
    // worker that finishes it.
    void whenDone(std::function<void()> then);
    // Opens `done` and runs what whenDone left (the worker's last step).
    void finish();

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_then;
};

// A first look at a picture whose full decode is still running: its quick copy, its full
// upright size and the Info facts its header gives.
struct Look {
    QImage quickCopy;
    QSize fullSize;
    QList<PictureFact> facts;
};
// The look a finished `beside` gives for a file of `type` and `byteCount` bytes; none when it
// made no copy.
std::optional<Look> lookOf(const Beside &beside, const QString &type, qint64 byteCount);

// Starts the copy for JPEG bytes (one make refuses, a small or damaged picture, leaves
// `image` none); none, at once, for bytes of any other type.
std::shared_ptr<Beside> requestBeside(const QByteArray &bytes);

// The quick copy for a full upright picture of `full`: the one made beside when it was made for
// that size at the current screen side (waiting for it), else made now. Equal to
// make(bytes, full.width(), full.height()) either way.
std::optional<QImage> takeBeside(const std::shared_ptr<Beside> &beside, const QByteArray &bytes, QSize full);

// The same, waiting at most `patienceMs` for a copy still being made (a helper may be stuck
// on it): after that it is late, and the picture goes without it for now (the caller may take
// it from `beside` once done, with copyFor).
struct Taken {
    std::optional<QImage> image;
    bool late = false;
};
inline constexpr int besidePatienceMs = 250;
Taken takeBesideIfDone(const std::shared_ptr<Beside> &beside, const QByteArray &bytes, QSize full,
                       int patienceMs = besidePatienceMs);
// The copy a finished `beside` holds for a full upright picture of `full` at the current
// screen side; none when it was made for another, or is none.
std::optional<QImage> copyFor(const Beside &beside, QSize full);

} // namespace QuickCopy
