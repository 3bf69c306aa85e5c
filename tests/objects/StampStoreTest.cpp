/*
 * Checks a folder of saved stamps by working on real files in fresh test folders. Stamps are added
 * through a store, then the tests look at its list, at the names and permissions on disk, or at
 * what a second store loads from the same folder. The clock can be replaced, which makes file
 * names and their order predictable. Removal is tested with paths that must be refused as well as
 * with the store's own file.
 */
#include "objects/StampStore.h"

#include "objects/KeyedEncoder.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainterPath>

#include <sys/stat.h>

namespace {

// The aspect is replaced after the outline is made, so two squares can share the same outline text
// and still be different art.
StampArt squareArt(double aspect = 1)
{
    QPainterPath p;
    p.addRect(0, 0, 10, 10);
    StampArt art = *StampArt::fromPath(p);
    art.aspect = aspect;
    return art;
}

StampArt triangleArt()
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.lineTo(5, 9);
    p.closeSubpath();
    return *StampArt::fromPath(p);
}

// Reads the 17 digits that open a file name. The values used here stay below 2^53, so a double
// holds them exactly and differences of 1 can be trusted.
double numberOf(const QString &file)
{
    return QFileInfo(file).fileName().left(17).toDouble();
}

} // namespace

TEST(StampStore, AddingDeduplicatesAndNamesStrictlyIncrease)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("stamps")) + QStringLiteral("/Kolvane/Stamps");
    StampStore store(folder);
    EXPECT_TRUE(store.customs().isEmpty());
    EXPECT_FALSE(QDir(folder).exists());  // loading never creates the folder

    // With the clock standing still, new names can only increase if the store counts on from the
    // last one: the three files end in 0, 1 and 2.
    store.microsecondsNow = [] { return 1766000000000000.0; };  // the same microsecond every time
    ASSERT_TRUE(store.add(squareArt()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Adding art that is already there reports success but creates no file, and it uses up no
    // number either: the next stamp follows the first by exactly 1.
    ASSERT_TRUE(store.add(squareArt()));
    EXPECT_EQ(store.customs().size(), 1);
    ASSERT_TRUE(store.add(squareArt(2)));  // differs only in aspect: a second file
    ASSERT_TRUE(store.add(triangleArt()));
    ASSERT_EQ(store.customs().size(), 3);
    EXPECT_EQ(numberOf(store.customs()[1].file) - numberOf(store.customs()[0].file), 1);
    EXPECT_EQ(numberOf(store.customs()[2].file) - numberOf(store.customs()[1].file), 1);
    const QString name = QFileInfo(store.customs()[0].file).completeBaseName();
    // 17 digits, a hyphen and 8 more characters make 26.
    EXPECT_EQ(name.size(), 26);
    EXPECT_EQ(name.mid(17, 1), QStringLiteral("-"));
    EXPECT_EQ(name.mid(18), name.mid(18).toUpper());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

TEST(StampStore, LoadingSkipsOtherFilesAndSortsByName)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("stamps"));
    {
        // The writer lives in its own block, so the store below can know these stamps only from
        // the files.
        StampStore writer(folder);
        double t = 1000;
        // Time moves on by 10 with each call, so the triangle, added first, gets the lower number
        // and is loaded first.
        writer.microsecondsNow = [&] { return t += 10; };
        ASSERT_TRUE(writer.add(triangleArt()));
        ASSERT_TRUE(writer.add(squareArt()));
    }
    // The name has the right form and would sort to the front, so it is the content that gets this
    // file skipped.
    QFile junk(folder + QStringLiteral("/00000000000000001-ZZZZZZZZ.lmstamp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a property list");
    junk.close();
    QFile other(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    StampStore store(folder);
    ASSERT_EQ(store.customs().size(), 2);
    EXPECT_EQ(store.customs()[0].art, triangleArt());
    EXPECT_EQ(store.customs()[1].art, squareArt());

    // Removing a stamp whose file is already gone still drops it.
    QFile::remove(store.customs()[0].file);
    // The stamp is still in the list although its file is gone, so the call succeeds and brings
    // list and folder back in line.
    EXPECT_TRUE(store.remove(store.customs()[0].file));
    ASSERT_EQ(store.customs().size(), 1);
    EXPECT_EQ(store.customs()[0].art, squareArt());
}

TEST(StampStore, TemplateImages)
{
    StampArt wide = squareArt(2);
    const StampTemplateImage t = templateImage(wide, 18);
    EXPECT_TRUE(t.isTemplate);
    ASSERT_EQ(t.image.size(), QSize(18, 18));
    // A 16 × 8 box in the middle: rows 5..12 and columns 1..16 are filled.
    EXPECT_EQ(TestImages::pixel(t.image, 1, 5).alpha(), 255);
    EXPECT_EQ(TestImages::pixel(t.image, 16, 12).alpha(), 255);
    // These three pixels lie directly left of, above and below the box, so a box one pixel off on
    // those sides is noticed.
    EXPECT_EQ(TestImages::pixel(t.image, 0, 8).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(t.image, 8, 4).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(t.image, 8, 13).alpha(), 0);

    // Picture bytes that cannot be decoded still give an image, drawn in black and not marked as a
    // template.
    StampArt broken;
    broken.picture = QByteArray("garbage");
    broken.aspect = 1;
    const StampTemplateImage b = templateImage(broken, 18);
    EXPECT_FALSE(b.isTemplate);
    EXPECT_EQ(TestImages::pixel(b.image, 9, 9), QColor(Qt::black));
}

// The store deletes only its own files: nothing outside its folder, not the folder itself, and
// no symbolic link (whatever it points to).
TEST(StampStore, RemoveTouchesOnlyTheStoresOwnFiles)
{
    const QString root = TestImages::freshFolder(QStringLiteral("stamps-remove"));
    const QString folder = root + QStringLiteral("/Stamps");
    StampStore store(folder);
    ASSERT_TRUE(store.add(squareArt()));
    const QString own = store.customs()[0].file;
    // This file carries the store's own extension, so its ending alone cannot be what decides the
    // refusal.
    const QString outside = root + QStringLiteral("/precious.lmstamp");
    QFile precious(outside);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();
    const QString link = folder + QStringLiteral("/00000000000000001-LINK.lmstamp");
    ASSERT_TRUE(QFile::link(outside, link));

    // The list covers a plain outside path, two that leave the folder through "..", a link inside
    // it with a well-formed name, and the folder itself with and without a final slash.
    const QStringList refused = {
        outside,
        folder + QStringLiteral("/../precious.lmstamp"),
        folder + QStringLiteral("/./../precious.lmstamp"),
        link,
        folder,
        folder + QStringLiteral("/"),
    };
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        const auto removed = store.remove(path);
        ASSERT_FALSE(removed);
        // After each refusal everything must be as before: the outside file, the link, the folder
        // and the one stamp in the list.
        EXPECT_EQ(removed.error().code, ErrorCode::fileWriteNoPermission);
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(store.customs().size(), 1);
    }
    // Its own file, named in a roundabout way, goes.
    EXPECT_TRUE(store.remove(folder + QStringLiteral("/../Stamps/") + QFileInfo(own).fileName()));
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(store.customs().isEmpty());
}

// Copies of pictures live in the folder, so it is made owner-only, and one found open to others
// is narrowed before anything is written into it.
TEST(StampStore, TheFolderIsOwnerOnly)
{
    const QString root = TestImages::freshFolder(QStringLiteral("stamps-mode"));
    // With no mask, the mode comes from the store alone. The old mask is put back before the first
    // ASSERT, which could otherwise leave the test early and pass the open mask on to later tests.
    const mode_t saved = ::umask(0);  // the widest default a user could have
    StampStore fresh(root + QStringLiteral("/new/Stamps"));
    const auto added = fresh.add(squareArt());
    ::umask(saved);
    ASSERT_TRUE(added);
    struct stat made {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh.folder()).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);

    const QString open = root + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkpath(open));
    // The mode is set explicitly because mkpath is subject to the umask, which is back to its
    // usual value by now.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    StampStore existing(open);
    ASSERT_TRUE(existing.add(squareArt()));
    struct stat narrowed {};
    ASSERT_EQ(::stat(QFile::encodeName(open).constData(), &narrowed), 0);
    EXPECT_EQ(narrowed.st_mode & 0777, 0700u);
}
