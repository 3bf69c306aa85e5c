#include "panels/LastOpened.h"

#include "objects/PhotoRef.h"
#include "platform/DefaultsStore.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(c.lastOpened ? store->setValue(QStringLiteral("LMLastOpened"), *c.lastOpened)
                                 : store->remove(QStringLiteral("LMLastOpened")));
        ASSERT_TRUE(c.lastPicture ? store->setValue(QStringLiteral("LMLastPicture"), PlistValue(*c.lastPicture))
                                  : store->remove(QStringLiteral("LMLastPicture")));
        EXPECT_EQ(lastOpenedURL(store.get()), c.expected);
    }
}

} // namespace
