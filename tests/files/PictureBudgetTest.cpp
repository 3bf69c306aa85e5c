#include "FilesFixtures.h"

#include "files/KVPFile.h"
#include "files/PictureBudget.h"
#include "files/PictureFile.h"
#include "platform/MemoryBudget.h"
#include "support/StatedHeaderRoute.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QUrl>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

using namespace FilesFixtures;

namespace {

// A package of a few kilobytes declaring a 30000 × 30000 canvas with two layers whose pictures
// are 1 × 1: each layer would become a canvas-sized bitmap.
QByteArray hugeCanvasPackage()
{
    PlistDictionary root = packageDictionary(30000, 30000, pngBytes(TestImages::filled(1, 1, Qt::red)));
    PlistValue::Array *layers = root.find(QStringLiteral("layers"))->toArray();
    layers->append(layers->first());
    return binary(root);
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// In the child: limits the data segment to 2 GiB (so the budget is that, whatever this machine
// holds), opens the package and answers 0 when it was refused with the size in the message and
// the peak resident size grew by less than 64 MB.
int openUnderDataLimit(const QString &path)
{
    const rlimit limit{rlim_t(2) << 30, rlim_t(2) << 30};
    if (setrlimit(RLIMIT_DATA, &limit) != 0)
        return 2;
    if (MemoryBudget::bytes() > (qint64(2) << 30))
        return 3;
    const long before = peakResidentKiB();
    const auto opened = PictureFile::open(QUrl::fromLocalFile(path));
    const long grown = peakResidentKiB() - before;
    const QString size = QLocale().toString(30000);
    const bool refused = !opened && opened.error().code == ErrorCode::fileReadCorrupt
        && opened.error().message.contains(QStringLiteral("too large to open on this computer"))
        && opened.error().message.contains(size + QStringLiteral(" × ") + size);
    std::printf("grew %ld KiB\n", grown);
    std::fflush(nullptr);
    return refused && grown < 64 * 1024 ? 0 : 1;
}

} // namespace

TEST(PictureBudget, CountsEveryBitmapAndOneWorkingCopy)
{
    EXPECT_EQ(PictureBudget::bytesFor(100, 50, 3), 4 * 100 * 50 * 4);
    EXPECT_EQ(PictureBudget::bytesFor(30000, 30000, 2), qint64(3) * 30000 * 30000 * 4);
    EXPECT_EQ(PictureBudget::bytesFor(0, 50, 1), std::numeric_limits<qint64>::max());
    EXPECT_TRUE(PictureBudget::allows(6000, 4000, 5));
    EXPECT_FALSE(PictureBudget::allows(65535, 65535, 1));  // over the model's own limit
    EXPECT_GE(PictureBudget::concurrentDecodes(6000, 4000, 5), 1);
    EXPECT_EQ(PictureBudget::concurrentDecodes(60000, 60000, 30), 1);
    EXPECT_LE(MemoryBudget::bytes(), MemoryBudget::physicalBytes() / 2 + 1);
}

// Whatever size a header states, a failed decode is told as itself or as too large, and never
// divides by a side of the header's.
TEST(PictureBudget, AFailedDecodeWithAHeaderOfNoRowsOrColumnsKeepsItsError)
{
    const struct {
        std::optional<qint64> width, height;
        bool tooLarge;
    } cases[] = {{7, 0, false}, {0, 7, false}, {0, 0, false}, {7, -3, false}, {-3, 7, false},
                 {std::nullopt, 0, false}, {qint64(1) << 30, qint64(1) << 30, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width.value_or(-99) << " x " << c.height.value_or(-99));
        const StatedHeaderRoute route(PictureHeader{c.width, c.height, 1, 1});
        const Result<DecodedPicture> decoded = PictureBudget::decode(QByteArray("any bytes"));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(PictureBudget::isTooLarge(decoded.error()), c.tooLarge);
        if (!c.tooLarge) {
            EXPECT_EQ(decoded.error(), StatedHeaderRoute::failure());
        }
    }
}

TEST(PictureBudgetDeathTest, AFewKilobytesCannotDemandGigabytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' shadow memory counts against the data limit the child sets.
    GTEST_SKIP() << "data-segment limits cannot be used under a sanitizer";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray package = hugeCanvasPackage();
    ASSERT_LT(package.size(), 4096);
    const QString path = TestImages::freshFolder(QStringLiteral("budget")) + QStringLiteral("/huge.kvp");
    writeFile(path, package);
    EXPECT_EXIT(_exit(openUnderDataLimit(path)), ::testing::ExitedWithCode(0), "");
}

TEST(PictureBudget, ACameraSizedFiveLayerPackageOpens)
{
    CanvasSnapshot picture = layeredPicture(6000, 4000, 1, 5);
    const auto bytes = KVPFile::write(picture, std::nullopt);
    ASSERT_TRUE(bytes.has_value());
    const QString path = TestImages::freshFolder(QStringLiteral("budget-large")) + QStringLiteral("/camera.kvp");
    writeFile(path, *bytes);
    const auto opened = PictureFile::open(QUrl::fromLocalFile(path));
    ASSERT_TRUE(opened.has_value()) << opened.error().message.toStdString();
    ASSERT_EQ(opened->snapshot.frames.size(), 1);
    const auto &layers = opened->snapshot.frames.first().layers;
    ASSERT_EQ(layers.size(), 5);
    for (int l = 0; l < 5; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ(layers[l].pixels.size(), QSize(6000, 4000));
        const QColor filled = TestImages::pixel(layers[l].pixels, 3000, 3999);  // the lower half
        const QColor expected = colour(0, l).toRgb();
        EXPECT_NEAR(filled.red(), expected.red(), 2);
        EXPECT_NEAR(filled.green(), expected.green(), 2);
        EXPECT_NEAR(filled.blue(), expected.blue(), 2);
        EXPECT_EQ(filled.alpha(), expected.alpha());
        EXPECT_EQ(TestImages::pixel(layers[l].pixels, 3000, 0).alpha(), 0);
    }
}
