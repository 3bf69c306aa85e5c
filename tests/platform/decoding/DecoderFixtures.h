#pragma once

// Pictures for the decoder-pool tests, encoded by our own encoder, and pools over the shipped
// helper or its test build.

#include "platform/codec/PictureDecoder.h"
#include "platform/decoding/DecoderPool.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace DecoderFixtures {

struct Sample {
    const char *name;
    QByteArray bytes;
};

// One picture of every type we can write: PNG with metadata, a JPEG, a two-frame GIF, TIFF,
// BMP, and HEIC where this machine has an encoder.
const QList<Sample> &samples();

// The shipped helper, or its test build with the hooks, beside the test binary.
QString shippedHelper();
QString testHelper();

DecoderPool::Settings testSettings(bool confined = true);

// The program's log while it lives (SystemLog's lines, the helpers' stderr and ends among them).
class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    QStringList lines() const;
    // The lines that contain `text`.
    QStringList containing(const QString &text) const;
    // Waits up to `ms` for a line that contains `text`.
    bool waitFor(const QString &text, int ms = 5000) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// Results compared as the std::expected they are (Result<T> itself has no operator==).
template <typename T>
std::expected<T, Error> plain(const Result<T> &result)
{
    return result;
}
template <typename T>
const T &plain(const T &value)
{
    return value;
}

// Two results of the protocol's variant, compared alternative by alternative.
inline bool sameResult(const DecoderResult &a, const DecoderResult &b)
{
    if (a.index() != b.index())
        return false;
    return std::visit([&](const auto &left) { return plain(left) == plain(std::get<std::decay_t<decltype(left)>>(b)); }, a);
}

// Runs the test helper's hook `hook` (the test build of the helper) on the pool's foreground lane.
inline Result<DecodedPicture> runHook(DecoderPool &pool, const QString &hook, const DecodeOptions &options = {})
{
    DecoderRequest request;
    request.operation = DecoderOperation::testHook;
    request.testHook = hook;
    request.options = options;
    return std::get<Result<DecodedPicture>>(pool.run(request, {}, DecodeLane::foreground));
}
inline Result<DecodedPicture> runHook(DecoderPool &pool, const char *hook)
{
    return runHook(pool, QString::fromLatin1(hook));
}

// Whether this build runs under the address or thread sanitizer, whose helpers have no
// address-space limit and a wider filter.
inline bool underSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

} // namespace DecoderFixtures
