// Default applications: the model over a recorded desktop, then over xdg-mime for real in a
// sandboxed desktop.
#include "app/FileTypes.h"

#include "platform/DefaultsStore.h"
#include "platform/desktop/XdgFolders.h"

#include "RecordedDesktop.h"

#include "support/DesktopSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Checks how FileTypes reads default applications, takes types over and hands them back. A test
// arranges defaults, capable apps and refusals first, then builds the model from a registry over
// them; apply sends its requests one by one and the answers come later, so tests wait for the
// model to be idle before they read rows, requests or the problem. The app that had a type before
// is kept in the store, where later hand-backs look it up. The second fixture keeps that store but
// takes the rest of the registry from the system, inside a sandbox.
class FileTypesTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Uses the path of folder, so folder has to stay declared above it; remembered apps then land
    // in the temporary directory.
    DefaultsStore store{QStringLiteral("com.lowmarsh.kolvane"), folder.path()};
    RecordedDesktop desktop;

    void SetUp() override
    {
        // Every type starts out belonging to viewer, with our app and paint also able to open it.
        // Nothing is ours until a test says so.
        for (const auto &[type, title] : FileTypes::typeList()) {
            desktop.defaults.insert(type, viewer);
            desktop.capable.insert(type, {viewer, me, paint});
        }
    }
    static FileTypes::Row row(const FileTypes &types, const QString &type)
    {
        for (const FileTypes::Row &r : types.rows())
            if (r.type == type)
                return r;
        // A type that is not listed gives a default-made row instead of a failure, so pass only
        // types from typeList.
        return {};
    }
    // The limit in milliseconds turns an answer that never comes into a failed assertion instead
    // of a hang.
    static bool settle(FileTypes &types) { return waitUntil([&] { return !types.isBusy(); }, 10000); }
};

TEST_F(FileTypesTest, RowsComeInTheirOwnOrderWhateverTheDesktopLists)
{
    // The reversed list must change neither the row order nor the current app. It only decides the
    // other app: with nothing remembered and no desktop default, the first capable app that is not
    // ours wins, here paint.
    desktop.capable.insert(png, {paint, me, viewer});
    FileTypes types(desktop.registry(&store));
    QStringList order, titles;
    for (const FileTypes::Row &r : types.rows()) {
        order << r.type;
        titles << r.title;
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("application/x-kolvane-layers"), png, QStringLiteral("image/jpeg"),
                                  QStringLiteral("image/heif"), gif, QStringLiteral("image/tiff"),
                                  QStringLiteral("image/bmp"), QStringLiteral("image/webp")}));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Kolvane package (.kvp)"), QStringLiteral("PNG"), QStringLiteral("JPEG"),
                                   QStringLiteral("HEIC"), QStringLiteral("GIF"), QStringLiteral("TIFF"),
                                   QStringLiteral("BMP"), QStringLiteral("WebP")}));
    EXPECT_EQ(row(types, png).app, viewer);
    EXPECT_FALSE(row(types, png).isOurs);
    EXPECT_EQ(row(types, png).other, paint);
}

TEST_F(FileTypesTest, TakingATypeRemembersItsAppAndHandingBackReturnsToIt)
{
    FileTypes types(desktop.registry(&store));
    types.apply(true, {png});
    ASSERT_TRUE(settle(types));
    // Requests are recorded as app, then type.
    EXPECT_EQ(desktop.requests, (QList<std::pair<QString, QString>>{{me, png}}));
    EXPECT_TRUE(row(types, png).isOurs);
    EXPECT_FALSE(row(types, gif).isOurs);
    EXPECT_EQ(store.dictionaryValue(FileTypes::previousAppsKey)->find(png)->toString(), QStringLiteral("viewer.desktop"));
    // viewer is not first among the capable apps, but it had the type before.
    EXPECT_EQ(row(types, png).other, viewer);

    types.apply(false, {png});
    ASSERT_TRUE(settle(types));
    EXPECT_EQ(desktop.requests.last(), (std::pair<QString, QString>{viewer, png}));
    EXPECT_FALSE(row(types, png).isOurs);
}

TEST_F(FileTypesTest, TheHandBackAppFollowsPreviousThenDesktopDefaultThenFirstOther)
{
    PlistDictionary previous;
    previous.insert(png, QStringLiteral("viewer.desktop"));
    // Stored once for all cases, so whether the previous app wins depends on each case's capable
    // list.
    ASSERT_TRUE(store.setValue(FileTypes::previousAppsKey, previous));
    struct Case {
        const char *what;
        QStringList capable;
        std::optional<QString> desktopDefault;
        std::optional<QString> expected;
    };
    // In the first case viewer is remembered and still capable, so it beats draw, the desktop's
    // default, and paint, the first in the list. Without viewer, draw wins. In the third case the
    // desktop's default is not capable either, which leaves paint. Ours is recognised by its file
    // name in any folder, and when nothing else remains the answer is no app at all.
    const Case cases[] = {
        {"the previous app", {paint, me, viewer, draw}, QStringLiteral("draw.desktop"), viewer},
        {"previous deleted: the desktop's own", {paint, me, draw}, QStringLiteral("draw.desktop"), draw},
        {"neither: the first other", {me, paint, draw}, QStringLiteral("gone.desktop"), paint},
        {"a copy of ours elsewhere is not another", {QStringLiteral("/usr/share/applications/com.lowmarsh.kolvane.desktop"), paint}, std::nullopt, paint},
        {"an entry without identifier stays a candidate", {QStringLiteral("/x/anonymous")}, std::nullopt, QStringLiteral("/x/anonymous")},
        {"only ours", {me}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        desktop.capable.insert(png, c.capable);
        // A case without a desktop default has to remove the entry, or the one from the case
        // before would still count.
        if (c.desktopDefault)
            desktop.desktopDefaults.insert(png, *c.desktopDefault);
        else
            desktop.desktopDefaults.remove(png);
        FileTypes types(desktop.registry(&store));
        EXPECT_EQ(types.handBackApp(png), c.expected) << c.what;
    }
}

TEST_F(FileTypesTest, NothingToDoSendsNoRequestAndClearsTheProblem)
{
    desktop.defaults.insert(png, me);
    desktop.refusals.insert(gif, QStringLiteral("refused"));
    desktop.capable.insert(QStringLiteral("image/bmp"), {me});
    FileTypes types(desktop.registry(&store));
    // A refused request first leaves a problem behind, so that the next call has something to
    // clear.
    types.apply(true, {gif});
    ASSERT_TRUE(settle(types));
    EXPECT_EQ(types.problem(), QStringLiteral("GIF: refused"));
    // Refused requests are recorded as well, so the count is taken after the refusal.
    const qsizetype sent = desktop.requests.size();

    types.apply(true, {png});                        // already ours
    EXPECT_EQ(types.problem(), std::nullopt);
    types.apply(false, {QStringLiteral("image/jpeg")});  // not ours
    desktop.defaults.insert(QStringLiteral("image/bmp"), me);
    // The default was changed behind the model, which has to read the desktop again before bmp
    // shows as ours.
    types.reload();
    types.apply(false, {QStringLiteral("image/bmp")});   // ours, but nothing to go back to
    // Checked without waiting: a call with nothing to do must not become busy even for a moment.
    EXPECT_FALSE(types.isBusy());
    EXPECT_EQ(desktop.requests.size(), sent);
}

TEST_F(FileTypesTest, ARefusalDoesNotStopTheOthersAndALaterOneReplacesIt)
{
    desktop.refusals.insert(png, QStringLiteral("first"));
    desktop.refusals.insert(gif, QStringLiteral("second"));
    FileTypes types(desktop.registry(&store));
    QStringList all;
    for (const FileTypes::Row &r : types.rows())
        all << r.type;
    // Both png and gif are refused, png first in row order. The problem keeps only the latest
    // message, so the gif text replaces the png one, while webp, the last row, is still asked for
    // and taken. Eight requests are one for each row, since none was ours.
    types.apply(true, all);
    ASSERT_TRUE(settle(types));
    EXPECT_EQ(desktop.requests.size(), 8);
    EXPECT_EQ(types.problem(), QStringLiteral("GIF: second"));
    EXPECT_FALSE(row(types, png).isOurs);
    EXPECT_TRUE(row(types, QStringLiteral("image/webp")).isOurs);
}

TEST_F(FileTypesTest, ASecondApplyWhileBusyChangesNothing)
{
    // While holding is set, answers pile up in held until the test calls them, which keeps the
    // model busy for as long as needed.
    desktop.holding = true;
    FileTypes types(desktop.registry(&store));
    int rowAssignments = 0;
    // Connected after the model is built, so its first reading is not counted.
    QObject::connect(&types, &FileTypes::rowsChanged, [&] { ++rowAssignments; });
    types.apply(true, {png, gif});
    EXPECT_TRUE(types.isBusy());
    // Calls made while busy are dropped, not queued: neither png's hand-back nor jpeg appears
    // among the requests at the end.
    types.apply(false, {png});
    types.apply(true, {QStringLiteral("image/jpeg")});
    // One request at a time: the next only after the answer.
    EXPECT_EQ(desktop.requests.size(), 1);
    while (!desktop.held.isEmpty()) {
        desktop.held.takeFirst()();
        // After an answer, either the next request is held or the model becomes idle. Without this
        // wait the loop could find held empty between two requests and stop too early.
        waitUntil([&] { return !desktop.held.isEmpty() || !types.isBusy(); }, 5000);
    }
    ASSERT_TRUE(settle(types));
    EXPECT_EQ(desktop.requests, (QList<std::pair<QString, QString>>{{me, png}, {me, gif}}));
    EXPECT_TRUE(row(types, png).isOurs);
    EXPECT_FALSE(row(types, QStringLiteral("image/jpeg")).isOurs);
    EXPECT_EQ(rowAssignments, 3);  // after each step and at the end
}

TEST_F(FileTypesTest, AMalformedMemoryIsReplacedByTheNewEntry)
{
    PlistDictionary previous;
    previous.insert(gif, QStringLiteral("paint.desktop"));
    // One value that is not text spoils the whole dictionary. The valid gif entry is ignored with
    // it, so gif's other app is viewer, the first other one, and not paint.
    previous.insert(QStringLiteral("image/tiff"), 3);
    ASSERT_TRUE(store.setValue(FileTypes::previousAppsKey, previous));
    FileTypes types(desktop.registry(&store));
    EXPECT_EQ(row(types, gif).other, viewer);  // the memory is not read
    types.apply(true, {png});
    ASSERT_TRUE(settle(types));
    // Only the new entry is expected: the write starts from an empty memory and carries over
    // neither gif nor tiff.
    PlistDictionary expected;
    expected.insert(png, QStringLiteral("viewer.desktop"));
    EXPECT_EQ(store.dictionaryValue(FileTypes::previousAppsKey), expected);
}

// xdg-mime and the lists for real.
class FileTypesSystemTest : public ::testing::Test {
protected:
    // Declared first because the members below add their entries to its folders while the fixture
    // is being constructed.
    DesktopSandbox sandbox;
    QTemporaryDir folder;
    DefaultsStore store{QStringLiteral("com.lowmarsh.kolvane"), folder.path()};
    QString ours = DesktopSandbox::addApp(sandbox.userApplications(), QStringLiteral("com.lowmarsh.kolvane.desktop"),
                                          QStringLiteral("Kolvane"), {png});
    QString systemViewer = DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("viewer.desktop"),
                                                  QStringLiteral("Viewer.app"), {png, gif});

    void SetUp() override
    {
        // The system's list gives both types to viewer, so there is another app to take png from
        // and hand it back to.
        DesktopSandbox::write(sandbox.systemApplications() + QStringLiteral("/defaults.list"),
                              "[Default Applications]\nimage/png=viewer.desktop\nimage/gif=viewer.desktop\n");
    }
    FileTypes::Registry registry()
    {
        FileTypes::Registry r = FileTypes::Registry::system();
        // Only the store is replaced; the remaining parts of the registry stay those of the
        // system.
        r.store = &store;
        return r;
    }
    static FileTypes::Row row(const FileTypes &types, const QString &type)
    {
        for (const FileTypes::Row &r : types.rows())
            if (r.type == type)
                return r;
        return {};
    }
};

TEST_F(FileTypesSystemTest, TakesATypeAndGivesItBackThroughXdgMime)
{
    FileTypes types(registry());
    EXPECT_EQ(types.registry().me, ours);
    EXPECT_EQ(row(types, png).app, systemViewer);
    EXPECT_EQ(row(types, png).other, systemViewer);
    // The entry's name is Viewer.app; the name for display loses the ending.
    EXPECT_EQ(FileTypes::displayName(systemViewer), QStringLiteral("Viewer"));

    types.apply(true, {png});
    ASSERT_TRUE(waitUntil([&] { return !types.isBusy(); }, 20000));
    EXPECT_EQ(types.problem(), std::nullopt);
    EXPECT_TRUE(row(types, png).isOurs);
    // The memory holds the entry's file name, while the row holds the path that addApp returned.
    EXPECT_EQ(store.dictionaryValue(FileTypes::previousAppsKey)->find(png)->toString(), QStringLiteral("viewer.desktop"));

    types.apply(false, {png});
    ASSERT_TRUE(waitUntil([&] { return !types.isBusy(); }, 20000));
    EXPECT_EQ(types.problem(), std::nullopt);
    EXPECT_EQ(row(types, png).app, systemViewer);
}

TEST_F(FileTypesSystemTest, OurEntryInstalledForTheSystemCountsAsOurs)
{
    // With the user's copy gone, the identifier can only lead to the entry in the system folder.
    QFile::remove(ours);
    const QString installed = DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("com.lowmarsh.kolvane.desktop"),
                                                     QStringLiteral("Kolvane"), {png});
    DesktopSandbox::write(sandbox.configHome() + QStringLiteral("/mimeapps.list"),
                          "[Default Applications]\nimage/png=com.lowmarsh.kolvane.desktop\n");
    FileTypes::Registry r = registry();
    // This path no longer exists and differs from the installed one, so the row can count as ours
    // only if entries are compared by file name and not by full path.
    r.me = sandbox.userApplications() + QStringLiteral("/com.lowmarsh.kolvane.desktop");
    FileTypes types(r);
    EXPECT_EQ(row(types, png).app, installed);
    EXPECT_TRUE(row(types, png).isOurs);
    EXPECT_EQ(row(types, png).other, systemViewer);
}

TEST_F(FileTypesSystemTest, ADesktopsOwnListKeepingAnotherDefaultIsAProblem)
{
    // A list named after the desktop ranks above the plain mimeapps.list. The request can
    // therefore go through without changing the default that is in effect.
    DesktopSandbox::write(sandbox.configHome() + QStringLiteral("/x-generic-mimeapps.list"),
                          "[Default Applications]\nimage/png=viewer.desktop\n");
    FileTypes types(registry());
    types.apply(true, {png});
    ASSERT_TRUE(waitUntil([&] { return !types.isBusy(); }, 20000));
    // The model has to look at the default again after the request; taking the request's success
    // as the result would show png as ours here.
    EXPECT_EQ(types.problem(), QStringLiteral("PNG: ") + FileTypes::keptElsewhere);
    EXPECT_FALSE(row(types, png).isOurs);
}

} // namespace
