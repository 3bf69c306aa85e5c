#pragma once

#include "platform/codec/DecodeCancel.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/decoding/DecoderProtocol.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class DecoderProcess;

// The program's decoder helpers: sandboxed kolvane-decoder processes that decode every picture
// the user did not make in this run. Helpers start when first needed and are re-used; one that
// crashes, is killed by its limits or its filter, or runs out of time costs only its request,
// which fails with fileReadCorrupt ("could not be read safely"), and the next request gets a
// fresh helper. The folder browser's read-ahead has a helper of its own, so it never queues
// ahead of the picture the user asked for. Videos are read by helpers of their own, which
// alone load FFmpeg. Thread-safe: decode workers and the main thread
// share it; a request blocks its caller until the answer is in, or until the DecodeCancel of
// the caller's DecodeCancelScope calls it off, which ends its helper.
class DecoderPool : public DecodeRoute {
public:
    struct Settings {
        // The picture helper program; empty: kolvane-decoder beside the running executable.
        QString program;
        // The video helper program (the picture helper with the FFmpeg reader); empty: the
        // picture helper's path with "kolvane-decoder" in its name read "kolvane-video-decoder".
        QString videoProgram;
        // False runs the helpers without their system-call filter, as on a system without
        // seccomp (tests take that road on purpose).
        bool confined = true;
        // Helpers for the pictures the user asks for; 0: one per core, at most 4.
        int foregroundHelpers = 0;
        // A fixed time limit per request instead of the rule for the file's size (tests).
        std::optional<int> timeLimitMs;
        // Each helper's CPU-time limit; it is replaced once it has used half.
        int cpuSeconds = 600;
    };

    DecoderPool();
    explicit DecoderPool(Settings settings);
    ~DecoderPool() override;
    DecoderPool(const DecoderPool &) = delete;
    DecoderPool &operator=(const DecoderPool &) = delete;

    // The program's pool, made on first use and never destroyed (a decode on a worker may
    // still be waiting for it while the program exits; its helpers end with the program).
    static DecoderPool &shared();
    // Makes the shared pool the codec's route for outside bytes, and starts `helpers` of its
    // helpers so that they are warm by the time the program opens its first picture (a large
    // JPEG's full decode and its quick copy run side by side). Needs no application object.
    static void installShared(int helpers = 1);

    // For the program's quit: kills every helper of every pool, busy ones included, reaps them,
    // and starts none after (a request still made fails as after a crash).
    static void endHelpers();

    // Starts foreground helpers now until `helpers` of them are idle or the lane is full; they
    // warm up while the caller goes on.
    void prestart(int helpers = 1);

    // Runs one request on the lane's helpers. The result has the operation's type.
    DecoderResult run(const DecoderRequest &request, const QByteArray &bytes, DecodeLane lane);
    // The same for an operation that reads a file through its descriptor (a video): the
    // helper gets a duplicate of `fd`, which must be open for reading; it reads with pread
    // only, so the descriptor's offset never moves.
    DecoderResult runOnFile(const DecoderRequest &request, int fd, DecodeLane lane);

    // The time a request may take: 20 s, more for files too large to decode in that time.
    static int timeLimitForSize(qint64 byteCount);
    // The time a video request may take, whatever the file's size: its facts and index come
    // from the container's header, a frame from one key-frame interval.
    static int timeLimitForVideo(DecoderOperation operation);

    // How many helpers were started so far (each failure makes the next request start one).
    int startedCount() const;
    // The process ids of the idle helpers, for tests that end one from outside.
    std::vector<qint64> idleHelperIds() const;

    Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options) override;
    std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete) override;
    Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options) override;
    Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options) override;
    std::optional<ImageMetadata> readPictureMetadata(const QByteArray &bytes) override;
    std::optional<ImageMetadata> readXmpPacket(const QByteArray &packet) override;
    // The file itself goes to the helper, opened read-only here: this process reads none of it.
    std::optional<PictureHeader> probeFileHeader(const QString &path) override;
    Result<QImage> decodeFileThumbnail(const QString &path, int maxPixelSize, const DecodeOptions &options) override;

private:
    DecoderResult runOnPath(const DecoderRequest &request, const QString &path, DecodeLane lane);

    struct Lane {
        std::vector<std::unique_ptr<DecoderProcess>> idle;
        int live = 0;
        int capacity = 1;
        QString program;
    };

    // A helper of the lane, waiting for one to be free; none when none can be started or the
    // request is called off (`cancel`, may be null) meanwhile.
    std::unique_ptr<DecoderProcess> acquire(Lane &lane, const DecodeCancel *cancel);
    std::unique_ptr<DecoderProcess> startHelper(const Lane &lane);
    void release(Lane &lane, std::unique_ptr<DecoderProcess> helper);
    void discard(Lane &lane, std::unique_ptr<DecoderProcess> helper);
    DecoderResult call(const DecoderRequest &request, int fd, int timeLimitMs, DecodeLane which);
    Lane &laneFor(DecodeLane lane, bool video);

    Settings m_settings;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    Lane m_foreground;
    Lane m_readAhead;
    Lane m_videoForeground;
    Lane m_videoReadAhead;
    int m_started = 0;
};
