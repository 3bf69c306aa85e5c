// A layer built on a decoder's answer holds the answer's pages as its pixels: an edit that owns
// them alone is written where they lie, the kernel copying only the pages it writes, a write
// that may reach every pixel copies the picture once, and a layer whose pixels another owner
// still reads is copied first. None of them ever writes the answer, whose mapping goes when
// its last owner does.
#include "model/CanvasModel.h"
#include "model/CanvasSnapshot.h"
#include "platform/MappedPixels.h"
#include "platform/decoding/SealedMemory.h"
#include "support/AnswerMemory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>

#include <cstring>
#include <optional>

#include <unistd.h>

namespace {

constexpr int side = 256;  // 256 KiB of pixels: 64 pages, 4 rows to a page
constexpr qsizetype rowBytes = side * 4;
const char *const memoryName = "kolvane-answer-layer-test";

QByteArray patternBytes()
{
    QByteArray bytes(rowBytes * side, Qt::Uninitialized);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uchar *pixel = reinterpret_cast<uchar *>(bytes.data()) + y * rowBytes + x * 4;
            pixel[0] = uchar(x);
            pixel[1] = uchar(y);
            pixel[2] = uchar(x ^ y);
            pixel[3] = 255;
        }
    return bytes;
}

// What the memory file holds now, read through the file, not a mapping.
QByteArray fileBytes(int fd, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    return ::pread(fd, bytes.data(), std::size_t(size), 0) == size ? bytes : QByteArray();
}

// How much of the mapping that holds `address` lies in pages of this process's own (copied from
// the file's on a write); -1 when nothing is mapped there.
qint64 copiedKiB(const void *address)
{
    const qint64 bytes = bytesOfMapping(address, "Anonymous:");
    return bytes < 0 ? -1 : bytes / 1024;
}

bool memoryFileIsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(memoryName);
}

struct SealedAnswer {
    UniqueFd fd;
    std::shared_ptr<const SealedMemory::Mapping> mapping;
    QImage image;
};

std::optional<SealedAnswer> sealedAnswer(const QByteArray &pixels)
{
    std::optional<UniqueFd> fd = SealedMemory::create(memoryName, std::size_t(pixels.size()));
    if (!fd || ::pwrite(fd->get(), pixels.constData(), std::size_t(pixels.size()), 0) != pixels.size()
        || !SealedMemory::seal(fd->get()))
        return std::nullopt;
    auto mapping = SealedMemory::Mapping::open(fd->get(), std::size_t(pixels.size()));
    if (!mapping)
        return std::nullopt;
    QImage image = SealedMemory::imageOn(mapping, 0, side, side, rowBytes, QImage::Format_RGBA8888_Premultiplied);
    return SealedAnswer{std::move(*fd), std::move(mapping), std::move(image)};
}

} // namespace

TEST(AnswerLayer, AnEditNeverWritesTheAnswerAndCopiesOnlyWhatItMust)
{
    ASSERT_FALSE(memoryFileIsMapped());
    const QByteArray pixels = patternBytes();
    const QRect dab(8, 8, 16, 4);  // rows 8 to 11: one page
    struct Case {
        const char *name;
        bool wholeWrite;       // a write that cannot say where it lands
        bool snapshotHeld;     // an undo step still holds the pixels as they were
        bool writtenInPlace;   // the layer's pixels stay on the answer's pages
    };
    const Case cases[] = {
        {"a dab on pixels the layer alone owns", false, false, true},
        {"a write that may reach every pixel", true, false, false},
        {"a dab on pixels an undo step still holds", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SealedAnswer> answer = sealedAnswer(pixels);
        ASSERT_TRUE(answer);
        ASSERT_FALSE(answer->image.isNull());
        const uchar *answerPixels = answer->mapping->data();
        const std::weak_ptr<const SealedMemory::Mapping> mapping = answer->mapping;
        std::optional<CanvasModel> model;
        model.emplace(CanvasSnapshot::fromImages({TimedImage{std::exchange(answer->image, QImage()), 0.1}}, 0));
        answer->mapping.reset();
        ASSERT_EQ(model->layers.size(), 1u);
        Layer &layer = model->activeLayer();
        EXPECT_EQ(layer.backing().constBits(), answerPixels) << "the layer shares the answer's pages";
        EXPECT_TRUE(MappedPixels::holds(layer.backing()));
        EXPECT_EQ(copiedKiB(answerPixels), 0);

        std::optional<CanvasSnapshot> held;
        if (c.snapshotHeld)
            held = model->snapshot();
        {
            QImage &bitmap = c.wholeWrite ? layer.backingForWriting() : layer.backingForWriting(dab);
            QPainter painter(&bitmap);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(dab, Qt::white);
        }
        layer.pixelsDidChange();

        const QImage &after = layer.backing();
        EXPECT_EQ(after.pixelColor(dab.center()), QColor(Qt::white));
        EXPECT_EQ(after.pixelColor(100, 100), QColor(100, 100, 100 ^ 100));
        EXPECT_EQ(after.constBits() == answerPixels, c.writtenInPlace);
        if (c.writtenInPlace) {
            const qint64 copied = copiedKiB(answerPixels);
            EXPECT_GT(copied, 0);
            EXPECT_LE(copied, 8) << "only the pages under the dab are copied";
        }
        if (held) {
            const QImage before = held->frames.first().layers.first().pixels;
            EXPECT_EQ(before.constBits(), answerPixels);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(before.constBits()), before.sizeInBytes()), pixels)
                << "what the undo step holds is the picture as it was";
        }
        EXPECT_EQ(fileBytes(answer->fd.get(), pixels.size()), pixels) << "the answer itself is never written";
        EXPECT_EQ(SealedMemory::seals(answer->fd.get()) & SealedMemory::requiredSeals, SealedMemory::requiredSeals);

        // Held as long as something reads its pages, and unmapped once nothing does.
        EXPECT_EQ(mapping.expired(), !c.writtenInPlace && !c.snapshotHeld);
        held.reset();
        model.reset();
        EXPECT_TRUE(mapping.expired());
        EXPECT_EQ(copiedKiB(answerPixels), -1) << "nothing is mapped there any more";
        EXPECT_FALSE(memoryFileIsMapped());
    }
}

TEST(AnswerLayer, OnlyTheSoleOwnerOfMappedPixelsWritesThemInPlace)
{
    const QByteArray pixels = patternBytes();
    std::optional<SealedAnswer> answer = sealedAnswer(pixels);
    ASSERT_TRUE(answer);
    QImage image = std::exchange(answer->image, QImage());
    QImage other = image;
    EXPECT_FALSE(MappedPixels::makeWritableInPlace(image)) << "another owner reads these pixels";
    EXPECT_EQ(image.constBits(), other.constBits());

    QImage heap = other.copy();
    EXPECT_FALSE(MappedPixels::holds(heap));
    EXPECT_FALSE(MappedPixels::makeWritableInPlace(heap)) << "pixels of the process's own memory";

    // A part of the mapping that does not start on a page is left to a copy.
    QImage inside = SealedMemory::imageOn(answer->mapping, std::size_t(rowBytes), side, side - 1, rowBytes,
                                          QImage::Format_RGBA8888_Premultiplied);
    ASSERT_FALSE(inside.isNull());
    EXPECT_TRUE(MappedPixels::holds(inside));
    EXPECT_FALSE(MappedPixels::makeWritableInPlace(inside));

    QImage sole = std::exchange(image, QImage());
    other = QImage();
    ASSERT_TRUE(sole.isDetached());
    ASSERT_TRUE(MappedPixels::makeWritableInPlace(sole));
    EXPECT_EQ(sole.constBits(), answer->mapping->data());
    sole.setPixelColor(0, 0, Qt::black);
    EXPECT_EQ(sole.constBits(), answer->mapping->data()) << "written where it lies";
    EXPECT_EQ(sole.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(fileBytes(answer->fd.get(), pixels.size()), pixels);
}
