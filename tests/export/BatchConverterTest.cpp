// The batch converter on real files: what a choice collects, the names and sizes it writes,
// the lines it gives for what goes wrong, and how a stop ends a run.
#include "export/BatchConverter.h"
#include "export/BatchFile.h"
#include "export/BatchFixture.h"
#include "export/BatchView.h"
#include "files/KVPFile.h"
#include "model/CanvasSnapshot.h"
#include "platform/MemoryBudget.h"
#include "platform/codec/PictureDecoder.h"
#include "support/PictureHeaders.h"
#include "support/StatedHeaderRoute.h"
#include "support/TestData.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// File names without their folders, in the order given, so that a test can compare the order of a
// list.
QStringList fileNames(const QList<QUrl> &urls)
{
    QStringList names;
    for (const QUrl &url : urls)
        names << QFileInfo(url.toLocalFile()).fileName();
    return names;
}

QImage small(QColor colour = Qt::red)
{
    return TestImages::filled(8, 6, colour);
}

// Random pixels: a PNG of it is about as large as its pixels.
QImage noise(int side)
{
    // The top byte is set to 255 in each pixel. With full alpha any colour is valid in a
    // premultiplied format, and the random rest can hardly be compressed.
    QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = QRandomGenerator::global()->generate() | 0xff000000u;
    }
    return image;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing output shows up as a failed
    // comparison or decode.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray packageBytes(const QImage &image)
{
    // A package with a single frame of 0.1 seconds. If writing fails the result is empty, and the
    // test using it fails at the conversion.
    const CanvasSnapshot snapshot = CanvasSnapshot::fromImages({TimedImage{image, 0.1}}, 0);
    Result<QByteArray> bytes = KVPFile::write(snapshot, std::nullopt);
    return bytes ? *bytes : QByteArray();
}

} // namespace

class BatchConverterTest : public BatchFixture {};

TEST_F(BatchConverterTest, SizingRawValuesAreExact)
{
    const QList<BatchConverter::Sizing> cases = allCases<BatchConverter::Sizing>();
    ASSERT_EQ(cases.size(), 3);
    EXPECT_EQ(rawValue(cases[0]), QStringLiteral("Keep size"));
    EXPECT_EQ(rawValue(cases[1]), QStringLiteral("Scale to"));
    EXPECT_EQ(rawValue(cases[2]), QStringLiteral("Longest side at most"));
    for (BatchConverter::Sizing sizing : cases)
        EXPECT_EQ(fromRawValue<BatchConverter::Sizing>(rawValue(sizing)), sizing);
    // The match is exact in case, spaces and length; none of these near misses may be taken for a
    // sizing.
    for (const char *text : {"keep size", "Keep size ", "", "keep"})
        EXPECT_FALSE(fromRawValue<BatchConverter::Sizing>(QString::fromLatin1(text))) << text;
}

// The estimate divides by the stated sides: a header of no rows or columns gives none.
TEST_F(BatchConverterTest, AHeaderOfNoRowsOrColumnsGivesNoMemoryEstimate)
{
    const struct {
        qint64 width, height;
        // Zero and negative sides are both covered, each way round; 7 x 3 is the control that
        // shows an estimate does come from a usable header.
        bool estimated;
    } cases[] = {{7, 0, false}, {0, 7, false}, {0, 0, false}, {7, -3, false}, {-3, 7, false}, {7, 3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const StatedHeaderRoute route(PictureHeader{c.width, c.height, 1, 1});
        // The route supplies the header, so the bytes themselves do not matter.
        const Result<std::optional<qint64>> estimate = BatchFile::memoryEstimate(QByteArray("any bytes"), false);
        // Having no estimate is a success with an empty value, not an error; the two are checked
        // apart.
        ASSERT_TRUE(estimate);
        EXPECT_EQ(estimate->has_value(), c.estimated);
    }
}

TEST_F(BatchConverterTest, AFolderGivesItsPicturesByNameThenTheChosenFilesInOrder)
{
    const QString pictures = subfolder(QStringLiteral("pictures"));
    // The folder's pictures are ordered without regard to case and with numbers read as numbers:
    // img2, IMG3, img10. The hidden file and the text file are left out.
    for (const char *name : {"img10.png", "img2.png", "IMG3.png", ".hidden.png", "notes.txt"})
        writePicture(QString::fromLatin1(name), small(), QStringLiteral("public.png"), pictures);
    // A folder whose name looks like a picture's: it must neither be listed as a picture nor be
    // searched for the one inside it.
    QDir(pictures).mkdir(QStringLiteral("old.png"));
    writePicture(QStringLiteral("inside.png"), small(), QStringLiteral("public.png"), pictures + QStringLiteral("/old.png"));
    const QUrl second = writePicture(QStringLiteral("b.jpg"), small(), QStringLiteral("public.jpeg"));
    const QUrl first = writePicture(QStringLiteral("z.png"), small());
    const QUrl text = writeBytes(QStringLiteral("readme.txt"), "hello");

    auto converter = makeConverter();
    // Files chosen one by one keep the order of the choice, z before b, and follow the folder's
    // sorted ones. The text file is dropped without a word.
    converter->addFiles({QUrl::fromLocalFile(pictures), first, text, second});
    EXPECT_EQ(fileNames(converter->files()),
              (QStringList{QStringLiteral("img2.png"), QStringLiteral("IMG3.png"), QStringLiteral("img10.png"),
                           QStringLiteral("z.png"), QStringLiteral("b.jpg")}));
    EXPECT_EQ(converter->output(), QUrl::fromLocalFile(pictures + QStringLiteral("/Converted")));

    // The C locale's collation would put img10 before img2.
    QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/p/img10.png")), QUrl::fromLocalFile(QStringLiteral("/p/img2.png")),
                     QUrl::fromLocalFile(QStringLiteral("/q/img2.png"))};
    // Even with this locale the numbers must sort by value. The two files named img2 come out with
    // /p before /q.
    BatchConverter::sortByName(urls, QLocale::c());
    EXPECT_EQ(urls, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/p/img2.png")),
                                 QUrl::fromLocalFile(QStringLiteral("/q/img2.png")),
                                 QUrl::fromLocalFile(QStringLiteral("/p/img10.png"))}));
}

TEST_F(BatchConverterTest, TheDestinationFollowsTheFirstChoice)
{
    const QString empty = subfolder(QStringLiteral("empty"));
    // Nothing here can be converted, yet the folder still decides the destination, because that
    // follows the choice and not the list made from it.
    writeBytes(QStringLiteral("empty/notes.txt"), "x");
    auto converter = makeConverter();
    QSignalSpy doneChanges(converter.get(), &BatchConverter::doneChanged);
    converter->addFiles({QUrl::fromLocalFile(empty)});
    EXPECT_TRUE(converter->files().isEmpty());
    EXPECT_EQ(converter->output(), QUrl::fromLocalFile(empty + QStringLiteral("/Converted")));

    EXPECT_EQ(BatchConverter::defaultOutput(QUrl::fromLocalFile(QStringLiteral("/a/b/photo.jpg"))),
              QUrl::fromLocalFile(QStringLiteral("/a/b/Converted")));

    converter->setOutput(QUrl::fromLocalFile(QStringLiteral("/elsewhere")));
    const QUrl photo = writePicture(QStringLiteral("photo.png"), small());
    // A new choice replaces the destination set by hand two lines above, and an empty choice
    // clears it. A caller who wants another destination must therefore set it after addFiles, as
    // the other tests do.
    converter->addFiles({photo});
    EXPECT_EQ(converter->output(), QUrl::fromLocalFile(folder + QStringLiteral("/Converted")));
    converter->addFiles({});
    EXPECT_FALSE(converter->output());
    EXPECT_EQ(doneChanges.count(), 0);
}

TEST_F(BatchConverterTest, PackagesGoByTheirLastExtensionInAnyCase)
{
    // Just the last extension counts, in any case: LOGO.KVP is read as a package and logo.kvp.png
    // as a plain picture. Their different sizes, 5 x 4 and 3 x 2, show which content ended up in
    // which output.
    writeBytes(QStringLiteral("LOGO.KVP"), packageBytes(TestImages::filled(5, 4, Qt::blue)));
    writePicture(QStringLiteral("logo.kvp.png"), TestImages::filled(3, 2, Qt::green));
    auto converter = makeConverter();
    converter->addFiles({QUrl::fromLocalFile(folder)});
    ASSERT_EQ(fileNames(converter->files()), (QStringList{QStringLiteral("LOGO.KVP"), QStringLiteral("logo.kvp.png")}));
    ASSERT_TRUE(runToEnd(*converter));
    EXPECT_TRUE(converter->problems().isEmpty()) << converter->problems().join(QLatin1Char('\n')).toStdString();
    const QString out = folder + QStringLiteral("/Converted");
    EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("LOGO.png"), QStringLiteral("logo.kvp.png")}));
    EXPECT_EQ(decodedSize(out + QStringLiteral("/LOGO.png")), QSize(5, 4));
    EXPECT_EQ(decodedSize(out + QStringLiteral("/logo.kvp.png")), QSize(3, 2));
}

TEST_F(BatchConverterTest, TakenNamesGetTheNextNumberAndNothingIsReplaced)
{
    const QString out = subfolder(QStringLiteral("out"));
    const QUrl jpeg = writePicture(QStringLiteral("a.jpg"), small(Qt::red), QStringLiteral("public.jpeg"));
    const QUrl gif = writePicture(QStringLiteral("a.gif"), small(Qt::blue), QStringLiteral("com.compuserve.gif"));
    // One worker and four must give the same names, so numbering cannot depend on which file is
    // ready first.
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        // The second round starts from an empty destination, otherwise its numbers would go on
        // from the first; the run makes the folder again.
        QDir(out).removeRecursively();
        auto converter = makeConverter(workers);
        converter->addFiles({jpeg, gif});
        converter->setOutput(QUrl::fromLocalFile(out));
        ASSERT_TRUE(runToEnd(*converter));
        EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("a 2.png"), QStringLiteral("a.png")}));
        const QByteArray before = contents(out + QStringLiteral("/a.png"));

        // The second run finds "a" and "a 2" taken and goes on with "a 3" and "a 4". The bytes
        // read just before prove that a.png was not rewritten.
        ASSERT_TRUE(runToEnd(*converter));
        EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("a 2.png"), QStringLiteral("a 3.png"), QStringLiteral("a 4.png"),
                                             QStringLiteral("a.png")}));
        EXPECT_EQ(contents(out + QStringLiteral("/a.png")), before);
        // List order decides the numbers: the JPEG (red) is "a", the GIF (blue) "a 2".
        const Result<DecodedPicture> second = decodePicture(contents(out + QStringLiteral("/a 2.png")));
        ASSERT_TRUE(second);
        EXPECT_EQ(TestImages::pixel(second->frames.first().image, 0, 0).blue(), 255);
    }
}

TEST_F(BatchConverterTest, AFileChosenTwiceIsConvertedTwice)
{
    const QUrl picture = writePicture(QStringLiteral("a.png"), small());
    const QString out = subfolder(QStringLiteral("out"));
    auto converter = makeConverter();
    // The picture is chosen once by itself and once through its folder. Duplicates are kept, and
    // the second copy gets the next free number.
    converter->addFiles({picture, QUrl::fromLocalFile(folder)});
    ASSERT_EQ(converter->files().size(), 2);
    converter->setOutput(QUrl::fromLocalFile(out));
    ASSERT_TRUE(runToEnd(*converter));
    EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("a 2.png"), QStringLiteral("a.png")}));
}

TEST_F(BatchConverterTest, ASlowFirstFileStillTakesTheFirstName)
{
    // A named pipe stands in for a slow file: whoever reads it waits until the test feeds it, so
    // the first file stays unfinished for as long as the test needs.
    Fifo slow(folder, QStringLiteral("a.jpg"));
    const QUrl gif = writePicture(QStringLiteral("a.gif"), small(Qt::blue), QStringLiteral("com.compuserve.gif"));
    const QString out = subfolder(QStringLiteral("out"));
    auto converter = makeConverter(4);
    converter->addFiles({slow.url(), gif});
    converter->setOutput(QUrl::fromLocalFile(out));
    converter->start();
    ASSERT_TRUE(slow.waitForReader());
    // Other workers are free to read the GIF meanwhile, but nothing may be counted or written
    // ahead of the first file. Otherwise the GIF would take the name "a".
    EXPECT_EQ(converter->done(), 0);
    EXPECT_TRUE(namesIn(out).isEmpty());
    ASSERT_TRUE(slow.feed(pictureBytes(small(Qt::red), QStringLiteral("public.jpeg"))));
    ASSERT_TRUE(waitForFinish(*converter));
    EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("a 2.png"), QStringLiteral("a.png")}));
    EXPECT_EQ(decodedSize(out + QStringLiteral("/a.png")), QSize(8, 6));
}

TEST_F(BatchConverterTest, SizesAreScaledRoundedAndHeld)
{
    struct Case {
        BatchConverter::Sizing sizing;
        qint64 amount;
        QSize source;
        QSize written;
    };
    // Sides are rounded: 50 % of 1001 x 3 is 500.5 x 1.5, written as 501 x 2. A percentage below 1
    // counts as 1, so 400 x 300 gives 4 x 3. Each side is held to 20000 by itself: 500 % of 6000 x
    // 100 gives 20000 x 500, which no longer has the old ratio. A longest side shrinks 4000 x 3000
    // to 1600 x 1200 but never enlarges 800 x 600, and 0 counts as 1.
    const Case cases[] = {
        {BatchConverter::Sizing::percent, 50, {1001, 3}, {501, 2}},
        {BatchConverter::Sizing::percent, 0, {400, 300}, {4, 3}},
        {BatchConverter::Sizing::percent, -5, {400, 300}, {4, 3}},
        {BatchConverter::Sizing::percent, 500, {6000, 100}, {20000, 500}},
        {BatchConverter::Sizing::longest, 1600, {4000, 3000}, {1600, 1200}},
        {BatchConverter::Sizing::longest, 1600, {800, 600}, {800, 600}},
        {BatchConverter::Sizing::longest, 0, {4000, 3000}, {1, 1}},
        {BatchConverter::Sizing::keep, 10, {30, 20}, {30, 20}},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(i);
        const QString name = QStringLiteral("s%1.png").arg(i++);
        const QUrl source = writePicture(name, TestImages::filled(c.source.width(), c.source.height(), Qt::darkCyan));
        const QString out = subfolder(QStringLiteral("out%1").arg(i));
        auto converter = makeConverter();
        converter->addFiles({source});
        converter->setOutput(QUrl::fromLocalFile(out));
        converter->setSizing(c.sizing);
        // Both amounts get the same number, whichever sizing is on; the "keep" case shows that
        // neither of them matters then.
        converter->setPercent(c.amount);
        converter->setLongest(c.amount);
        ASSERT_TRUE(runToEnd(*converter));
        EXPECT_TRUE(converter->problems().isEmpty()) << converter->problems().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(decodedSize(out + QLatin1Char('/') + name), c.written);
    }
}

TEST_F(BatchConverterTest, AMultiPageSourceKeepsItsFirstPageAndSaysSo)
{
    writeBytes(QStringLiteral("scan.tiff"), TestData::read(QStringLiteral("documents"), QStringLiteral("three-pages.tiff")));
    const QString out = subfolder(QStringLiteral("out"));
    auto converter = makeConverter();
    converter->addFiles({QUrl::fromLocalFile(folder + QStringLiteral("/scan.tiff"))});
    converter->setOutput(QUrl::fromLocalFile(out));
    ASSERT_TRUE(runToEnd(*converter));
    // This line is a note and not a failure: the picture is written and counted all the same.
    EXPECT_EQ(converter->problems(), QStringList{QStringLiteral("scan.tiff: only the first page was converted")});
    EXPECT_EQ(converter->done(), 1);
    EXPECT_EQ(namesIn(out), QStringList{QStringLiteral("scan.png")});
}

TEST_F(BatchConverterTest, DamagedAndHostileFilesEachGiveALineAndTheRunGoesOn)
{
    // The outcome must not depend on the memory of the machine the test runs on.
    struct OneGigabyteBudget {
        // Set and reset by an object, because a failed ASSERT returns from the test at once and
        // would otherwise leave the cap in place for later tests.
        OneGigabyteBudget() { MemoryBudget::setCap(qint64(1) << 30); }
        ~OneGigabyteBudget() { MemoryBudget::setCap(0); }
    } budget;
    // 200 bytes are too few for any of the picture to be saved, unlike the files cut at 60 % in
    // the next test, so this one must give a line and no output.
    QByteArray truncated = pictureBytes(noise(64), QStringLiteral("public.jpeg"));
    truncated.truncate(200);
    const QStringList heifs = TestData::names(QStringLiteral("heif"));
    // first() below needs at least one entry.
    ASSERT_FALSE(heifs.isEmpty());
    // The second header claims 100000 x 100000 pixels, which at 4 bytes each would be 40 GB
    // against a cap of 1 GiB. The good picture comes last, so it is written only if the run gets
    // past all the others.
    const QList<QUrl> files{
        writeBytes(QStringLiteral("cut.jpg"), truncated),
        writeBytes(QStringLiteral("claims.png"), PictureHeaders::png(100000, 100000)),
        writeBytes(QStringLiteral("huge.kvp"), TestData::read(QStringLiteral("kvp"), QStringLiteral("kvp-huge-canvas-tiny-layers.kvp"))),
        writeBytes(QStringLiteral("hostile.heic"), TestData::read(QStringLiteral("heif"), heifs.first())),
        writePicture(QStringLiteral("good.png"), small()),
    };
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        const QString out = subfolder(QStringLiteral("out%1").arg(workers));
        auto converter = makeConverter(workers);
        converter->addFiles(files);
        converter->setOutput(QUrl::fromLocalFile(out));
        ASSERT_TRUE(runToEnd(*converter));
        // Files that fail count as done too; the count tells how far the run has come, not how
        // many pictures were written.
        EXPECT_EQ(converter->done(), 5);
        const QStringList lines = converter->problems();
        ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
        const QStringList names{QStringLiteral("cut.jpg"), QStringLiteral("claims.png"), QStringLiteral("huge.kvp"),
                                QStringLiteral("hostile.heic")};
        // The lines follow the order of the list, also with four workers. The name and ": " take
        // up size + 2 characters, so more than size + 4 means that at least three characters of
        // reason follow.
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(lines[i].startsWith(names[i] + QStringLiteral(": "))) << lines[i].toStdString();
            EXPECT_GT(lines[i].size(), names[i].size() + 4) << lines[i].toStdString();
        }
        EXPECT_EQ(namesIn(out), QStringList{QStringLiteral("good.png")});
    }
    // Nothing of the sizes the headers claim was ever held.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    // Linux gives the peak in units of 1024 bytes. It covers the whole life of the process, so the
    // bound of 2 GiB leaves room above the 1 GiB cap.
    EXPECT_LT(qint64(usage.ru_maxrss) * 1024, qint64(2) << 30);
}

TEST_F(BatchConverterTest, ACutFileIsConvertedAsFarAsItGoesWithItsLineAndIsCounted)
{
    // A gradient with grain: every format needs many bytes for it, row after row.
    QImage image(192, 128, QImage::Format_RGBA8888_Premultiplied);
    // The fixed seed gives the same grain, and so the same picture, on each run.
    QRandomGenerator grain(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x, (y * 2 + int(grain.bounded(40))) % 256, (x + y + int(grain.bounded(40))) % 256));
    const QString png = QDir(folder).filePath(QStringLiteral("source.png"));
    ASSERT_TRUE(image.save(png));
    QProcess cwebp;
    // The WebP is made by the cwebp command, which must be installed; without it the check below
    // ends the test.
    cwebp.start(QStringLiteral("cwebp"), {QStringLiteral("-quiet"), QStringLiteral("-lossless"), png, QStringLiteral("-o"),
                                          QDir(folder).filePath(QStringLiteral("whole.webp"))});
    ASSERT_TRUE(cwebp.waitForFinished(30000) && cwebp.exitCode() == 0);
    struct Case {
        QString name;
        QByteArray whole;
    };
    // All three outputs are PNGs with the same base name, so in list order they become "cut", "cut
    // 2" and "cut 3".
    const QList<Case> cases{
        {QStringLiteral("cut.jpg"), pictureBytes(image, QStringLiteral("public.jpeg"))},
        {QStringLiteral("cut.png"), contents(png)},
        {QStringLiteral("cut.webp"), contents(QDir(folder).filePath(QStringLiteral("whole.webp")))},
    };
    QList<QUrl> files;
    for (const Case &c : cases) {
        // Large enough that a cut at 60 % falls well inside the pixel data and not in the headers.
        ASSERT_GT(c.whole.size(), 1000) << c.name.toStdString();
        files.append(writeBytes(c.name, c.whole.left(c.whole.size() * 6 / 10)));
    }
    files.append(writePicture(QStringLiteral("good.png"), small()));
    const QString out = subfolder(QStringLiteral("out"));
    auto converter = makeConverter();
    converter->addFiles(files);
    converter->setOutput(QUrl::fromLocalFile(out));
    ASSERT_TRUE(runToEnd(*converter));
    // A picture saved in part counts as done and also has a line, which is how the text can say 4
    // of 4 with 3 notes.
    EXPECT_EQ(converter->done(), 4);
    QStringList expected;
    for (const Case &c : cases)
        expected.append(c.name + QStringLiteral(": Part of this picture is missing."));
    EXPECT_EQ(converter->problems(), expected);
    EXPECT_EQ(BatchView::progressText(*converter), QStringLiteral("4 of 4 done, 3 with a note"));
    // Each is written at its whole size, from the part that decoded.
    EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("cut 2.png"), QStringLiteral("cut 3.png"), QStringLiteral("cut.png"),
                                         QStringLiteral("good.png")}));
    for (const QString &name : {QStringLiteral("cut.png"), QStringLiteral("cut 2.png"), QStringLiteral("cut 3.png")})
        EXPECT_EQ(decodedSize(QDir(out).filePath(name)), image.size()) << name.toStdString();
}

TEST_F(BatchConverterTest, ARunClearsOurOwnLeftoversOlderThanADayFromItsDestination)
{
    const QString out = subfolder(QStringLiteral("out"));
    struct Case {
        const char *name;
        int ageHours;
        bool kept;
    };
    // A leftover is removed when its name is .kolvane- followed by small letters and digits alone
    // and it is more than a day old. At 2 hours the third is too young, and the dot in the fourth
    // name rules it out at any age.
    const QList<Case> cases{
        {".kolvane-3k9z1q0vd2x8f", 30, false},  // a write killed yesterday
        {".kolvane-a1", 24 * 7, false},
        {".kolvane-7b2m", 2, true},             // perhaps another run's write under way
        {".kolvane-notes.txt", 48, true},       // not a name our writes take
        {".hidden", 48, true},
        {"old.png", 48, true},
    };
    for (const Case &c : cases) {
        // Written first and dated afterwards, because writing sets the modification time to now.
        writeBytes(QString::fromLatin1(c.name), "partial", out);
        QFile file(QDir(out).filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * c.ageHours), QFileDevice::FileModificationTime));
    }
    auto converter = makeConverter(2);
    converter->addFiles({writePicture(QStringLiteral("new.png"), small())});
    converter->setOutput(QUrl::fromLocalFile(out));
    ASSERT_TRUE(runToEnd(*converter));
    EXPECT_TRUE(converter->problems().isEmpty());
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(QDir(out).filePath(QString::fromLatin1(c.name))), c.kept) << c.name;
    EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("new.png"))));
}

TEST_F(BatchConverterTest, AWriteOverTheFileSizeLimitLeavesNothingAndTheNextIsWritten)
{
    // 256 x 256 pixels hold about 196 KB of random colour, which PNG cannot shrink below the 64 KB
    // limit set further down; the 8 x 6 picture stays far under it.
    const QUrl large = writePicture(QStringLiteral("large.png"), noise(256));
    const QUrl fits = writePicture(QStringLiteral("fits.png"), small());
    const QString out = subfolder(QStringLiteral("out"));
    QDir().mkpath(out);
    auto converter = makeConverter(2);
    converter->addFiles({large, fits});
    converter->setOutput(QUrl::fromLocalFile(out));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the converter can report.
    auto *handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowering the soft limit alone allows it to be raised again afterwards without special
    // rights.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and checked later: an ASSERT here would return before the limit and the
    // handler are put back, and later tests would run under them.
    const bool ended = runToEnd(*converter);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    ASSERT_TRUE(ended);
    ASSERT_EQ(converter->problems().size(), 1);
    EXPECT_TRUE(converter->problems().first().startsWith(QStringLiteral("large.png: ")));
    // Reaching the file size limit is reported in the same words as a full disk.
    EXPECT_TRUE(converter->problems().first().endsWith(QStringLiteral(" because there isn’t enough space.")))
        << converter->problems().first().toStdString();
    EXPECT_EQ(namesIn(out), QStringList{QStringLiteral("fits.png")});
}

TEST_F(BatchConverterTest, ADestinationThatCannotBeMadeGivesEveryFileItsLine)
{
    // A plain file stands where the parent folder should be, so the destination cannot be made,
    // whoever runs the test.
    writeBytes(QStringLiteral("blocker"), "a file, not a folder");
    auto converter = makeConverter(3);
    converter->addFiles({writePicture(QStringLiteral("a.png"), small()), writePicture(QStringLiteral("b.png"), small()),
                         writePicture(QStringLiteral("c.png"), small())});
    converter->setOutput(QUrl::fromLocalFile(folder + QStringLiteral("/blocker/Converted")));
    ASSERT_TRUE(runToEnd(*converter));
    // The cause is the same for all, but each file still gets its own line, in list order, so the
    // count of problems matches the files not written.
    ASSERT_EQ(converter->problems().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(converter->problems()[i].startsWith(QString(QChar('a' + i)) + QStringLiteral(".png: The folder")))
            << converter->problems()[i].toStdString();
}

TEST_F(BatchConverterTest, AStopLetsTheFileInHandFinishAndOpensNoOther)
{
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        const QString source = subfolder(QStringLiteral("source%1").arg(workers));
        const QString out = subfolder(QStringLiteral("out%1").arg(workers));
        std::unique_ptr<Fifo> third;
        QList<QUrl> files;
        // The third of ten is a pipe, which holds the run at a known place: two files reported,
        // one in hand, seven not yet due.
        for (int i = 1; i <= 10; ++i) {
            const QString name = QStringLiteral("f%1.png").arg(i);
            if (i == 3) {
                third = std::make_unique<Fifo>(source, name);
                files << third->url();
            } else {
                files << writePicture(name, small(), QStringLiteral("public.png"), source);
            }
        }
        // Watches the source folder for files being opened. It is set up after the sources are
        // written, so that the test's own writing is not counted as reading.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(source).constData(), IN_OPEN), 0);

        auto converter = makeConverter(workers);
        converter->addFiles(files);
        converter->setOutput(QUrl::fromLocalFile(out));
        QSignalSpy running(converter.get(), &BatchConverter::runningChanged);
        converter->start();
        ASSERT_TRUE(third->waitForReader());
        // The third is the file in hand once the two before it are reported.
        ASSERT_TRUE(waitUntil([&] { return converter->done() == 2; }, 20000));
        // A second start while running changes nothing.
        converter->start();
        // One signal for the start; a second start that took effect would have raised the count.
        EXPECT_EQ(running.count(), 1);
        // The stop comes while the third file is still waiting for its bytes, which are fed only
        // afterwards. That file must nevertheless be finished, written and counted, giving 3.
        converter->cancel();
        ASSERT_TRUE(third->feed(pictureBytes(small(), QStringLiteral("public.png"))));
        ASSERT_TRUE(waitForFinish(*converter));
        EXPECT_EQ(converter->done(), 3);
        EXPECT_TRUE(converter->finished());
        EXPECT_FALSE(converter->running());
        EXPECT_EQ(namesIn(out), (QStringList{QStringLiteral("f1.png"), QStringLiteral("f2.png"), QStringLiteral("f3.png")}));

        QStringList opened;
        char buffer[4096];
        // The descriptor does not block, so once the waiting events are used up the read returns
        // -1 and the loop ends.
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (char *at = buffer; at < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // Events about the watched folder itself carry no name.
                if (event->len > 0)
                    opened << QString::fromLocal8Bit(event->name);
                // Events vary in length: the fixed part is followed by len bytes of name, padding
                // included.
                at += sizeof(inotify_event) + event->len;
            }
        ::close(watch);
        // One file may be opened more than once; what matters is which files were touched.
        opened.removeDuplicates();
        if (workers == 1)
            EXPECT_EQ(opened, (QStringList{QStringLiteral("f1.png"), QStringLiteral("f2.png"), QStringLiteral("f3.png")}));
        else
            // Up to three files after the one in hand may have been read, never more.
            EXPECT_LE(opened.size(), 6) << opened.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(BatchConverterTest, StartWithoutAListOrADestinationDoesNothing)
{
    auto converter = makeConverter();
    QSignalSpy running(converter.get(), &BatchConverter::runningChanged);
    // First a destination without a list, then a list without a destination. Since addFiles sets a
    // destination by itself, it has to be cleared by hand for the second case.
    converter->setOutput(QUrl::fromLocalFile(folder));
    converter->start();
    converter->addFiles({writePicture(QStringLiteral("a.png"), small())});
    converter->setOutput(std::nullopt);
    converter->start();
    EXPECT_EQ(running.count(), 0);
    EXPECT_FALSE(converter->finished());

    // A stop before any file is taken converts nothing and still finishes.
    converter->setOutput(QUrl::fromLocalFile(folder + QStringLiteral("/out")));
    converter->start();
    converter->cancel();
    ASSERT_TRUE(waitForFinish(*converter));
    // The stop races with the worker, which may already have taken the only file, so both 0 and 1
    // are right. What must hold is that the run ends and reports that it has finished.
    EXPECT_LE(converter->done(), 1);
}
