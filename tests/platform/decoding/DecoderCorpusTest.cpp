// Every picture input kept in the tree (the fuzz seeds, the regression files of every reader,
// and the files a library aborts on) decodes through the confined helper exactly as it does in process: a system call the
// filter forgot would kill the helper on some file's road and show here as a failed decode.
#include "DecoderFixtures.h"

#include "support/TestData.h"

#include "platform/codec/InProcessDecoding.h"
#include "platform/decoding/DecoderPool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

using DecoderFixtures::plain;

QStringList storedInputs()
{
    QStringList paths;
    const QString data = TestData::folder(QString());
    const QString corpus = QDir(data).filePath(QStringLiteral("../../fuzz/corpus"));
    for (const QString &root : {data, corpus, QStringLiteral(KOLVANE_DECODING_TEST_DATA)}) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
    }
    paths.sort();
    return paths;
}

TEST(DecoderCorpusTest, EveryStoredInputDecodesThroughTheConfinedHelperAsInProcess)
{
    DecoderPool::Settings settings = DecoderFixtures::testSettings();
    settings.timeLimitMs = 20'000;
    DecoderPool pool(settings);
    const QStringList paths = storedInputs();
    ASSERT_GT(paths.size(), 20);
    ASSERT_TRUE(pool.decodePicture(DecoderFixtures::samples().front().bytes, {}));
    int started = pool.startedCount();
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Files kept because a library aborts on them are never decoded in this process.
        if (QFileInfo(path).fileName().contains(QLatin1String("abort"))) {
            const Result<DecodedPicture> refused = pool.decodePicture(bytes, {});
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().message, DecoderProtocol::unsafeReadMessage());
            // The next request finds a fresh helper.
            ASSERT_TRUE(pool.decodePicture(DecoderFixtures::samples().front().bytes, {}));
            EXPECT_EQ(pool.startedCount(), started + 1);
            started = pool.startedCount();
            continue;
        }
        EXPECT_EQ(plain(pool.decodePicture(bytes, {})), plain(InProcessDecoding::decodePicture(bytes)));
        EXPECT_EQ(pool.probePictureHeader(bytes, true), InProcessDecoding::probePictureHeader(bytes, true));
        EXPECT_EQ(plain(pool.decodeThumbnail(bytes, 64, {})), plain(InProcessDecoding::decodeThumbnail(bytes, 64)));
        EXPECT_EQ(pool.readPictureMetadata(bytes), InProcessDecoding::readPictureMetadata(bytes));
        EXPECT_EQ(pool.startedCount(), started) << "the input ended the helper";
    }
}

} // namespace
