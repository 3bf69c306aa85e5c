#include "DecoderFixtures.h"

#include "support/TestImages.h"

#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <mutex>
#include <thread>

namespace DecoderFixtures {

namespace {

QByteArray encoded(const QList<TimedImage> &frames, const QString &type,
                   const std::optional<ImageMetadata> &metadata = std::nullopt)
{
    Result<QByteArray> bytes = encodePicture(frames, 0, type, metadata, 0.9);
    return bytes ? *bytes : QByteArray();
}

} // namespace

const QList<Sample> &samples()
{
    static const QList<Sample> made = [] {
        const QImage still = TestImages::asymmetric(37, 23);
        const QList<TimedImage> one{TimedImage{still, 0.1}};
        const QList<TimedImage> two{TimedImage{TestImages::filled(20, 10, Qt::red), 0.2},
                                    TimedImage{TestImages::filled(20, 10, Qt::blue), 0.3}};
        const auto titled = ImageMetadata::fromXmpPacket(
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
            "<rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>");
        QList<Sample> list{
            {"png with metadata", encoded(one, PictureType::png(), titled)},
            {"jpeg", encoded({TimedImage{TestImages::asymmetric(640, 480), 0.1}}, PictureType::jpeg())},
            {"animated gif", encoded(two, PictureType::gif())},
            {"tiff", encoded(one, PictureType::tiff())},
            {"bmp", encoded(one, PictureType::bmp())},
        };
        if (canEncodeHEIC())
            list.append({"heic", encoded(one, PictureType::heic())});
        return list;
    }();
    return made;
}

QString shippedHelper()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kolvane-decoder"));
}

QString testHelper()
{
    // Another helper to run instead: a wrapper that starts it under strace, for instance.
    if (!qEnvironmentVariableIsEmpty("KOLVANE_DEBUG_DECODER"))
        return qEnvironmentVariable("KOLVANE_DEBUG_DECODER");
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kolvane-decoder-test"));
}

DecoderPool::Settings testSettings(bool confined)
{
    DecoderPool::Settings settings;
    settings.program = testHelper();
    settings.confined = confined;
    settings.foregroundHelpers = 2;
    settings.timeLimitMs = 2000;
    return settings;
}

struct CapturedLog::Shared {
    mutable std::mutex mutex;
    QStringList lines;
};

CapturedLog::CapturedLog() : m_shared(std::make_shared<Shared>())
{
    SystemLog::setSink([shared = m_shared](const QString &line) {
        std::lock_guard lock(shared->mutex);
        shared->lines.append(line);
    });
}

CapturedLog::~CapturedLog()
{
    SystemLog::setSink({});
}

QStringList CapturedLog::lines() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->lines;
}

QStringList CapturedLog::containing(const QString &text) const
{
    return lines().filter(text);
}

bool CapturedLog::waitFor(const QString &text, int ms) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (containing(text).isEmpty()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace DecoderFixtures
