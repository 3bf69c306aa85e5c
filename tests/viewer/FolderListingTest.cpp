/*
 * Checks how a folder becomes the browser's list: which entries are kept, in what order, with
 * which URLs, and with which error when the folder cannot be read. Most tests fill a fresh folder
 * with tiny files and call the static listFolder(), which returns either the URLs or an error, so
 * no browser or event loop is needed. The name order and the cleaning of URLs are also tested on
 * their own, since the listing's result depends on both.
 */
#include "ViewerFixture.h"

#include "objects/PhotoRef.h"
#include "support/TestImages.h"
#include "viewer/FileNameOrder.h"
#include "viewer/FolderBrowser.h"
#include "viewer/StandardizedFileURL.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace ViewerFixture;

namespace {

// One byte is enough, because the listing judges a file by its name and does not need a valid
// picture.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Which files of a folder are viewable: by the type of the file's name, regular files only,
// hidden ones left out, videos only when asked.
TEST(FolderListing, KeepsViewableRegularFilesByTheirNamesType)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("listing"));
    writePicture(folder + QStringLiteral("/photo.png"), Qt::red);
    for (const char *name : {"camera.JPG", "scan.tiff", "anim.gif", "still.webp", "phone.heic", "raw.nef", "raw.dng",
                             "old.bmp", "icon.ico", "layers.kvp", "LAYERS2.KVP", "clip.mp4", "clip.mkv",
                             "notes.txt", "noextension", "sound.mp3", "archive.tar.gz", ".hidden.png"})
        touch(folder + QLatin1Char('/') + QLatin1String(name));
    // This directory and the two links below have picture names, so only the check for regular
    // files keeps them out. One link leads to an existing picture and the other to nothing; both
    // are left out.
    QDir(folder).mkdir(QStringLiteral("folder.png"));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/photo.png"), folder + QStringLiteral("/link.png")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone.png"), folder + QStringLiteral("/broken.png")));

    // Sorted by plain string comparison, because this test is about which files are kept, not
    // their order. Capitals come first that way, so LAYERS2.KVP stands before anim.gif.
    auto listed = [&](bool includeVideos) {
        const auto files = FolderBrowser::listFolder(QUrl::fromLocalFile(folder), includeVideos);
        // EXPECT rather than ASSERT, since an ASSERT can only be used in a function returning
        // void. A failed listing therefore goes on as an empty list instead of being dereferenced.
        EXPECT_TRUE(files.has_value());
        QStringList sorted = files ? names(*files) : QStringList();
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    const QStringList pictures{"LAYERS2.KVP", "anim.gif", "camera.JPG", "icon.ico", "layers.kvp", "old.bmp",
                               "phone.heic", "photo.png", "raw.dng", "raw.nef", "scan.tiff", "still.webp"};
    EXPECT_EQ(listed(false), pictures);
    QStringList withVideos = pictures + QStringList{"clip.mkv", "clip.mp4"};
    std::sort(withVideos.begin(), withVideos.end());
    EXPECT_EQ(listed(true), withVideos);
}

TEST(FolderListing, SortsAsTheFileManagerDoes)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("order"));
    // Written out of order, so that the expected result cannot come from the order of creation.
    const QStringList written{"img10.png", "Banana.png", "img2.png", "apple.png", "img1.png", "Zebra.png", "cherry.png"};
    for (const QString &name : written)
        touch(folder + QLatin1Char('/') + name);
    const auto files = FolderBrowser::listFolder(QUrl::fromLocalFile(folder), false);
    ASSERT_TRUE(files.has_value());
    // Case is ignored, so Banana.png falls between apple.png and cherry.png, and digits compare as
    // numbers, so img2.png comes before img10.png.
    EXPECT_EQ(names(*files), (QStringList{"apple.png", "Banana.png", "cherry.png", "img1.png", "img2.png", "img10.png",
                                          "Zebra.png"}));
}

// The order does not depend on the system's language, and holds under the C locale, where a
// collator alone would put img10 before img2.
TEST(FolderListing, NameOrderUnderEveryLocale)
{
    // a must sort before b. Both directions are checked, because an order that answered true both
    // ways would not be a valid one for sorting.
    struct Case {
        const char *a;
        const char *b;
    };
    const QList<Case> before{{"img2.png", "img10.png"}, {"apple.png", "Banana.png"}, {"a.png", "B.png"},
                             {"IMG_9.jpg", "IMG_10.jpg"}, {"photo 2.png", "photo 10.png"}};
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale::system()}) {
        const FileNameOrder order(locale);
        for (const Case &c : before) {
            // Names the locale and the pair, as the same five pairs run under every locale.
            SCOPED_TRACE(locale.name().toStdString() + " " + c.a + " < " + c.b);
            EXPECT_TRUE(order.less(QString::fromUtf8(c.a), QString::fromUtf8(c.b)));
            EXPECT_FALSE(order.less(QString::fromUtf8(c.b), QString::fromUtf8(c.a)));
        }
    }
}

// Names that compare as equal keep the order in which they were listed.
TEST(FolderListing, EqualNamesKeepTheirOrder)
{
    const FileNameOrder order;
    // Neither name is less than the other, which is how a sort sees them as equal.
    EXPECT_FALSE(order.less(QStringLiteral("Photo.png"), QStringLiteral("photo.png")));
    EXPECT_FALSE(order.less(QStringLiteral("photo.png"), QStringLiteral("Photo.png")));
    const QString folder = TestImages::freshFolder(QStringLiteral("equal"));
    touch(folder + QStringLiteral("/photo.png"));
    touch(folder + QStringLiteral("/Photo.png"));
    touch(folder + QStringLiteral("/a.png"));
    // The unsorted directory order differs between file systems, so the expected list is built
    // from it instead of being written out. Where names ignore case, the two photos are one file,
    // and the expected list then has one entry less.
    const QStringList dirOrder = QDir(folder).entryList(QDir::Files, QDir::NoSort);
    const auto files = FolderBrowser::listFolder(QUrl::fromLocalFile(folder), false);
    ASSERT_TRUE(files.has_value());
    // a.png sorts first wherever the directory has it; the other names follow in directory order,
    // which only a stable sort preserves.
    QStringList expected{QStringLiteral("a.png")};
    for (const QString &name : dirOrder)
        if (name != QLatin1String("a.png"))
            expected.append(name);
    EXPECT_EQ(names(*files), expected);
}

TEST(FolderListing, AFolderThatCannotBeReadFailsWithItsReason)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("unreadable"));
    touch(folder + QStringLiteral("/file.png"));
    struct Case {
        const char *name;
        QUrl folder;
        ErrorCode code;
    };
    // A path that leads to a file gives the same error as a missing one, since there is no folder
    // at that place. A URL that is not local gets the general read error.
    const QList<Case> cases{
        {"missing", QUrl::fromLocalFile(folder + QStringLiteral("/missing")), ErrorCode::fileReadNoSuchFile},
        {"a file, not a folder", QUrl::fromLocalFile(folder + QStringLiteral("/file.png")), ErrorCode::fileReadNoSuchFile},
        {"not on this computer", QUrl(QStringLiteral("https://example.com/pictures/")), ErrorCode::fileReadUnknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto files = FolderBrowser::listFolder(c.folder, true);
        // Must stop the test here, because error() may only be asked for when the listing has
        // failed.
        ASSERT_FALSE(files.has_value());
        EXPECT_EQ(files.error().code, c.code);
        EXPECT_FALSE(files.error().message.isEmpty());
    }
    // The message names the folder by the last part of its path, in curly quotes.
    EXPECT_TRUE(FolderBrowser::listFolder(QUrl::fromLocalFile(folder + QStringLiteral("/missing")), true)
                    .error()
                    .message.contains(QStringLiteral("“missing”")));
}

TEST(FolderListing, ListedURLsAreStandardized)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("standard"));
    // The folder has to exist for the path below to be valid on disk, as it goes through sub and
    // back out.
    QDir(folder).mkdir(QStringLiteral("sub"));
    touch(folder + QStringLiteral("/a.png"));
    const auto files = FolderBrowser::listFolder(QUrl::fromLocalFile(folder + QStringLiteral("/sub/..//.")), false);
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->size(), 1);
    // The detour through sub, the doubled separator and the final dot must not show in the result.
    // URLs serve as keys of the browser's cache, so one file needs one spelling.
    EXPECT_EQ(files->first(), QUrl::fromLocalFile(folder + QStringLiteral("/a.png")));
}

TEST(StandardizedFileURL, CleansPathsOnlyOfFileURLs)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("links"));
    touch(folder + QStringLiteral("/real.png"));
    // The link is real, so a version that resolved links would return real.png and fail the case
    // below.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/real.png"), folder + QStringLiteral("/link.png")));
    struct Case {
        const char *name;
        QUrl in;
        QUrl out;
    };
    // Not a file URL, so it must come back unchanged, whatever its path looks like.
    const QUrl photo = PhotoRef{QStringLiteral("A1/L0/001"), QStringLiteral("all")}.url();
    // In the first case the single dot goes, b and the two dots after it cancel out, and the
    // doubled separator becomes one, which leaves /a/c/d.png. That path need not exist, since the
    // cleaning works on the text alone.
    const QList<Case> cases{
        {"dots and doubled separators", QUrl::fromLocalFile(QStringLiteral("/a/./b/../c//d.png")),
         QUrl::fromLocalFile(QStringLiteral("/a/c/d.png"))},
        {"already clean", QUrl::fromLocalFile(QStringLiteral("/a/b.png")), QUrl::fromLocalFile(QStringLiteral("/a/b.png"))},
        {"a symbolic link stays itself", QUrl::fromLocalFile(folder + QStringLiteral("/link.png")),
         QUrl::fromLocalFile(folder + QStringLiteral("/link.png"))},
        {"a photo URL", photo, photo},
        {"a file URL written out", QUrl(QStringLiteral("file:///a/b/../c.png")), QUrl::fromLocalFile(QStringLiteral("/a/c.png"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(standardizedFileURL(c.in), c.out);
    }
}
