/*
 * Encodes test pictures into files and named pipes, and drives a batch converter to its finish on
 * the event loop. The folder made in SetUp is where the helpers write unless told otherwise. A
 * pipe holds a worker on its file: the test waits for the reader, checks the run as it stands,
 * then feeds the bytes so the worker can go on. Failures to encode, to open a file or to make a
 * pipe are recorded as test failures, while waits and feeds report theirs by returning false.
 */
#include "export/BatchFixture.h"

#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void BatchFixture::SetUp()
{
    folder = TestImages::freshFolder(QStringLiteral("batch"));
}

QByteArray pictureBytes(const QImage &image, const QString &type)
{
    // A failed encoding comes back as an empty array, which writePicture then reports as a test
    // failure.
    Result<QByteArray> bytes = encodePicture({TimedImage{image, 0.1}}, 0, type, std::nullopt, 0.9);
    return bytes ? *bytes : QByteArray();
}

QUrl BatchFixture::writePicture(const QString &name, const QImage &image, const QString &type, const QString &in)
{
    const QByteArray bytes = pictureBytes(image, type);
    EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
    return writeBytes(name, bytes, in);
}

QUrl BatchFixture::writeBytes(const QString &name, const QByteArray &bytes, const QString &in)
{
    const QString path = QDir(in.isEmpty() ? folder : in).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return QUrl::fromLocalFile(path);
}

QString BatchFixture::subfolder(const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(path);
    return path;
}

std::shared_ptr<BatchConverter> BatchFixture::makeConverter(int workers)
{
    auto converter = std::make_shared<BatchConverter>();
    converter->setWorkerCount(workers);
    return converter;
}

bool BatchFixture::waitForFinish(BatchConverter &converter, int ms)
{
    QSignalSpy finished(&converter, &BatchConverter::finishedChanged);
    // The state is read before waiting, as a finish that came before the spy would leave no signal
    // to wait for. The time limit restarts with each signal, so it bounds the gap between signals,
    // not the whole wait.
    while (!converter.finished())
        if (!finished.wait(ms))
            return converter.finished();
    return true;
}

bool BatchFixture::runToEnd(BatchConverter &converter, int ms)
{
    converter.start();
    if (!converter.running())
        return false;
    return waitForFinish(converter, ms);
}

QStringList BatchFixture::namesIn(const QString &path)
{
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QSize BatchFixture::decodedSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<PictureHeader> header = probePictureHeader(file.readAll(), true);
    if (!header || !header->width || !header->height)
        return {};
    return QSize(int(*header->width), int(*header->height));
}

Fifo::Fifo(const QString &folder, const QString &name) : m_path(QDir(folder).filePath(name))
{
    EXPECT_EQ(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0) << std::strerror(errno);
}

Fifo::~Fifo()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QUrl Fifo::url() const
{
    return QUrl::fromLocalFile(m_path);
}

bool Fifo::waitForReader(int ms)
{
    // Opening a pipe's writing end without blocking fails until a reader has it open.
    return waitUntil([this] {
        // The descriptor stays open until feed closes it, so the reader does not meet the pipe's
        // end early.
        if (m_fd < 0)
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return m_fd >= 0;
    }, ms);
}

bool Fifo::feed(const QByteArray &bytes)
{
    if (m_fd < 0 && !waitForReader())
        return false;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    // The pipe blocks again by now, so bytes beyond its capacity wait for the reader instead of
    // failing.
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
    ::close(m_fd);
    // Reset so that the destructor does not close the same descriptor number a second time.
    m_fd = -1;
    return left == 0;
}
