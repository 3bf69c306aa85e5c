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

    store.microsecondsNow = [] { return 1766000000000000.0; };  // the same microsecond every time
    ASSERT_TRUE(store.add(squareArt()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(store.add(squareArt()));
    EXPECT_EQ(store.customs().size(), 1);
    ASSERT_TRUE(store.add(squareArt(2)));  // differs only in aspect: a second file
    ASSERT_TRUE(store.add(triangleArt()));
    ASSERT_EQ(store.customs().size(), 3);
    EXPECT_EQ(numberOf(store.customs()[1].file) - numberOf(store.customs()[0].file), 1);
    EXPECT_EQ(numberOf(store.customs()[2].file) - numberOf(store.customs()[1].file), 1);
    const QString name = QFileInfo(store.customs()[0].file).completeBaseName();
    EXPECT_EQ(name.size(), 26);
    EXPECT_EQ(name.mid(17, 1), QStringLiteral("-"));
    EXPECT_EQ(name.mid(18), name.mid(18).toUpper());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

TEST(StampStore, LoadingSkipsOtherFilesAndSortsByName)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("stamps"));
    {
        StampStore writer(folder);
        double t = 1000;
        writer.microsecondsNow = [&] { return t += 10; };
        ASSERT_TRUE(writer.add(triangleArt()));
        ASSERT_TRUE(writer.add(squareArt()));
    }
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
    store.remove(store.customs()[0].file);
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
    EXPECT_EQ(TestImages::pixel(t.image, 0, 8).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(t.image, 8, 4).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(t.image, 8, 13).alpha(), 0);

    StampArt broken;
    broken.picture = QByteArray("garbage");
    broken.aspect = 1;
    const StampTemplateImage b = templateImage(broken, 18);
    EXPECT_FALSE(b.isTemplate);
    EXPECT_EQ(TestImages::pixel(b.image, 9, 9), QColor(Qt::black));
}
