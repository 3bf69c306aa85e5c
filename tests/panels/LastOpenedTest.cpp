/*
 * Checks how the last opened file or photo is remembered in a settings store and read back. Each
 * test gets a new store from SetUp, fills it through rememberLastOpened or by setting the two keys
 * directly, and reads it through lastOpenedURL, lastPictureFolder or reopenLastPicture.
 * LMLastOpened holds a URL as encoded text and LMLastPicture a plain path that a photo leaves
 * alone, so the second can stand in for the first. The table tests keep one store for all their
 * cases.
 */
#include "panels/LastOpened.h"

#include "ShellRecorder.h"
#include "objects/PhotoRef.h"
#include "platform/DefaultsStore.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace {

class LastOpenedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<DefaultsStore>(QStringLiteral("test.last-opened"),
                                                TestImages::freshFolder(QStringLiteral("last-opened")));
    }
    std::optional<QString> text(const char *key) const { return store->stringValue(QString::fromLatin1(key)); }
    std::unique_ptr<DefaultsStore> store;
};

TEST_F(LastOpenedTest, AFileWritesBothKeysAPhotoOnlyTheFirst)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/me/Holiday/beach 1.jpg"));
    rememberLastOpened(file, store.get());
    // The URL key holds the encoded form, so the space in "beach 1.jpg" becomes %20, while the
    // path key keeps the space.
    EXPECT_EQ(text("LMLastOpened"), QStringLiteral("file:///home/me/Holiday/beach%201.jpg"));
    EXPECT_EQ(text("LMLastPicture"), QStringLiteral("/home/me/Holiday/beach 1.jpg"));
    EXPECT_EQ(lastOpenedURL(store.get()), file);

    const QUrl photo = PhotoRef{QStringLiteral("A1B2"), QStringLiteral("all")}.url();
    rememberLastOpened(photo, store.get());
    EXPECT_EQ(text("LMLastOpened"), photo.toString(QUrl::FullyEncoded));
    EXPECT_EQ(text("LMLastPicture"), QStringLiteral("/home/me/Holiday/beach 1.jpg")) << "only files update it";
    EXPECT_EQ(lastOpenedURL(store.get()), photo);
}

TEST_F(LastOpenedTest, TheLastPictureStandsInWhenTheLastOpenedURLIsMissingOrBroken)
{
    struct Case {
        const char *name;
        std::optional<PlistValue> lastOpened;
        std::optional<QString> lastPicture;
        std::optional<QUrl> expected;
    };
    const QUrl picture = QUrl::fromLocalFile(QStringLiteral("/srv/pictures/cat.png"));
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"only the picture", std::nullopt, QStringLiteral("/srv/pictures/cat.png"), picture},
        {"a URL that does not parse", PlistValue(QStringLiteral("http://[::1")), QStringLiteral("/srv/pictures/cat.png"), picture},
        {"no text", PlistValue(42), QStringLiteral("/srv/pictures/cat.png"), picture},
        {"an empty text, no picture", PlistValue(QString()), std::nullopt, std::nullopt},
        {"both", PlistValue(QStringLiteral("file:///tmp/dog.png")), QStringLiteral("/srv/pictures/cat.png"),
         QUrl(QStringLiteral("file:///tmp/dog.png"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are set or removed in each case, since a key left over from the case before
        // would change the result.
        ASSERT_TRUE(c.lastOpened ? store->setValue(QStringLiteral("LMLastOpened"), *c.lastOpened)
                                 : store->remove(QStringLiteral("LMLastOpened")));
        ASSERT_TRUE(c.lastPicture ? store->setValue(QStringLiteral("LMLastPicture"), PlistValue(*c.lastPicture))
                                  : store->remove(QStringLiteral("LMLastPicture")));
        EXPECT_EQ(lastOpenedURL(store.get()), c.expected);
    }
}

TEST_F(LastOpenedTest, TheLastPicturesFolderOutlivesALaterPhoto)
{
    EXPECT_FALSE(lastPictureFolder(store.get()));
    ASSERT_TRUE(store->setValue(QStringLiteral("LMLastPicture"), PlistValue(QStringLiteral("/pics/Holiday/a.png"))));
    EXPECT_EQ(lastPictureFolder(store.get()), QUrl::fromLocalFile(QStringLiteral("/pics/Holiday")));
    const QUrl photo = PhotoRef{QStringLiteral("A1B2"), QStringLiteral("all")}.url();
    // The photo replaces the last opened URL but not the last picture, so the folder stays
    // /pics/Holiday while lastOpenedURL moves on.
    rememberLastOpened(photo, store.get());
    EXPECT_EQ(lastPictureFolder(store.get()), QUrl::fromLocalFile(QStringLiteral("/pics/Holiday")));
    EXPECT_EQ(lastOpenedURL(store.get()), photo);
    ASSERT_TRUE(store->setValue(QStringLiteral("LMLastPicture"), PlistValue(QString())));
    EXPECT_FALSE(lastPictureFolder(store.get()));
}

TEST_F(LastOpenedTest, ReopeningOpensWhatIsThereAndBrowsesTheFolderOfWhatIsGone)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("Holiday"));
    const QString picture = QDir(folder).filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(TestImages::filled(4, 4, Qt::red).save(picture));
    const QString inner = QDir(folder).filePath(QStringLiteral("Trip"));
    ASSERT_TRUE(QDir().mkpath(inner));
    struct Case {
        const char *name;
        std::optional<QString> lastPicture;
        QList<QList<QUrl>> opened;
        QList<QUrl> browsed;
    };
    // What is on disk at the time decides. Something standing at the path, file or folder, is
    // opened; otherwise the parent folder is browsed, even if it is missing too, as
    // /nowhere/at/all is for b.png. Without the key nothing is opened or browsed.
    const Case cases[] = {
        {"an existing picture", picture, {{QUrl::fromLocalFile(picture)}}, {}},
        {"a folder standing there now", inner, {{QUrl::fromLocalFile(inner)}}, {}},
        {"a picture gone, its folder there", QDir(folder).filePath(QStringLiteral("gone.png")), {},
         {QUrl::fromLocalFile(folder)}},
        {"the folder gone too", QStringLiteral("/nowhere/at/all/b.png"), {}, {QUrl::fromLocalFile(QStringLiteral("/nowhere/at/all"))}},
        {"no key", std::nullopt, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each case starts with empty lists. It is not passed to
        // reopenLastPicture, so it has to exist before that call to record it.
        ShellRecorder shell;
        ASSERT_TRUE(c.lastPicture ? store->setValue(QStringLiteral("LMLastPicture"), PlistValue(*c.lastPicture))
                                  : store->remove(QStringLiteral("LMLastPicture")));
        reopenLastPicture(store.get());
        EXPECT_EQ(shell.opened, c.opened);
        EXPECT_EQ(shell.browsed, c.browsed);
    }
}

} // namespace
