// The file-manager menu switch over the "pbs" table: what each operation writes, what it leaves,
// and when it asks for a refresh.
#include "app/FinderMenu.h"

#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Tests the switch that shows or hides the program's services, kept as one entry per service under
// NSServicesStatus. Each operation receives a Setup with the declaration, a temporary folder and a
// callback that counts refreshes; table then reads the result back from that folder. Switching
// writes all entries, installing defaults only fills in a service added later, and removing takes
// out our own. A service without an entry counts as enabled, which is why several operations have
// nothing to write.
class FinderMenuTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    int refreshes = 0;

    FinderMenu::Setup setup(PlistValue declaration = ServicesDeclaration::program())
    {
        // The callback captures the fixture, so a Setup must not be used after the test has ended.
        return {std::move(declaration), folder.path(), [this] { ++refreshes; }};
    }
    QString file() const { return folder.path() + QStringLiteral("/pbs.plist"); }
    PlistDictionary table() const { return FinderMenu::table(folder.path()); }
    void store(const PlistDictionary &status)
    {
        DefaultsStore pbs(QStringLiteral("pbs"), folder.path());
        ASSERT_TRUE(pbs.setValue(QStringLiteral("NSServicesStatus"), status));
        // Flushed because the operations open the table from the folder on their own and would
        // miss values still in memory. A failed ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_TRUE(pbs.flush());
    }
    // No value leaves the flag out altogether, which isEnabled treats differently from false.
    static PlistDictionary flags(std::optional<bool> context, std::optional<bool> menu)
    {
        PlistDictionary out;
        if (context)
            out.insert(QStringLiteral("enabled_context_menu"), *context);
        if (menu)
            out.insert(QStringLiteral("enabled_services_menu"), *menu);
        return out;
    }
    bool switchReadsOn() const
    {
        // Starts from true and drops at the first disabled service, so a single one switched off
        // makes the whole switch read as off.
        bool on = true;
        for (const FinderMenu::Service &service : FinderMenu::services())
            on = on && FinderMenu::isEnabled(service, table());
        return on;
    }
    // Tells whether a file was replaced, even by one with equal contents: a new file put in its
    // place has another inode. A missing file gives 0.
    static ino_t inode(const QString &path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    }
};

// The program's declaration plus one service, as if a later release had added it. toArray points
// into the local value, so appending changes that value and not the source.
PlistValue withFifth()
{
    PlistValue declaration = ServicesDeclaration::program();
    PlistDictionary item;
    item.insert(QStringLiteral("default"), QStringLiteral("Fifth"));
    PlistDictionary entry;
    entry.insert(QStringLiteral("NSMessage"), QStringLiteral("fifthService"));
    entry.insert(QStringLiteral("NSMenuItem"), item);
    declaration.toArray()->append(entry);
    return declaration;
}

TEST_F(FinderMenuTest, TheDeclarationGivesFourServicesWithTheirKeys)
{
    const QList<FinderMenu::Service> services = FinderMenu::services();
    ASSERT_EQ(services.size(), 4);
    EXPECT_EQ(services[0], (FinderMenu::Service{QStringLiteral("Open in Kolvane"), QStringLiteral("openFiles")}));
    EXPECT_EQ(services[3].message, QStringLiteral("newFromImage"));
    EXPECT_EQ(FinderMenu::statusKey(services[0].title, services[0].message),
              QStringLiteral("com.lowmarsh.kolvane - Open in Kolvane - openFiles"));

    // Entries of the wrong shape are skipped; anything but a list is no services.
    PlistValue declaration = ServicesDeclaration::program();
    PlistDictionary numbered;
    // A number where the title belongs makes the entry unusable. With the plain text put before
    // it, two bad entries precede the good ones, which must still come out complete and in order.
    numbered.insert(QStringLiteral("default"), 3);
    PlistDictionary bad;
    bad.insert(QStringLiteral("NSMessage"), QStringLiteral("x"));
    bad.insert(QStringLiteral("NSMenuItem"), numbered);
    declaration.toArray()->prepend(bad);
    declaration.toArray()->prepend(QStringLiteral("not a dictionary"));
    EXPECT_EQ(FinderMenu::services(declaration), services);
    EXPECT_TRUE(FinderMenu::services(PlistValue(QStringLiteral("x"))).isEmpty());
}

TEST_F(FinderMenuTest, ACleanAccountIsLeftAlone)
{
    // With no entry stored the user has made no choice, so there is nothing to carry over to a new
    // service and nothing to remove.
    FinderMenu::installDefaults(setup());
    FinderMenu::removeEntries(setup());
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(switchReadsOn());
}

TEST_F(FinderMenuTest, SwitchingWritesEveryServiceAndRefreshes)
{
    // Off comes first, so the second round has to overwrite existing entries; the table stays at
    // four.
    for (const bool on : {false, true}) {
        FinderMenu::setEnabled(on, setup());
        const PlistDictionary status = table();
        ASSERT_EQ(status.size(), 4);
        for (const FinderMenu::Service &service : FinderMenu::services()) {
            const PlistDictionary *entry = status.find(FinderMenu::statusKey(service.title, service.message))->toDictionary();
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->find(QStringLiteral("enabled_context_menu"))->toBoolean(), on);
            EXPECT_EQ(entry->find(QStringLiteral("enabled_services_menu"))->toBoolean(), on);
            const PlistDictionary *modes = entry->find(QStringLiteral("presentation_modes"))->toDictionary();
            ASSERT_TRUE(modes);
            EXPECT_EQ(modes->find(QStringLiteral("ContextMenu"))->toBoolean(), on);
            EXPECT_EQ(modes->find(QStringLiteral("ServicesMenu"))->toBoolean(), on);
            // Stays false in both rounds, whatever the switch says.
            EXPECT_EQ(modes->find(QStringLiteral("TouchBar"))->toBoolean(), false);
        }
        EXPECT_EQ(switchReadsOn(), on);
    }
    // One refresh for each call, not one for each service.
    EXPECT_EQ(refreshes, 2);
}

TEST_F(FinderMenuTest, AServiceAddedLaterKeepsTheUsersChoice)
{
    for (const bool on : {false, true}) {
        // Each round starts without a file, or entries from the round before would hide what is
        // added here.
        QFile::remove(file());
        FinderMenu::setEnabled(on, setup());
        // Switching has already counted a refresh; from here on only installDefaults counts.
        refreshes = 0;
        FinderMenu::installDefaults(setup(withFifth()));
        const PlistDictionary status = table();
        const PlistValue *fifth = status.find(FinderMenu::statusKey(QStringLiteral("Fifth"), QStringLiteral("fifthService")));
        // With the others on, a missing entry already means enabled and nothing is written. With
        // the others off, it would let the new service show up alone, so an entry with false flags
        // is added.
        if (on) {
            EXPECT_EQ(fifth, nullptr);
            EXPECT_EQ(refreshes, 0);
        } else {
            ASSERT_NE(fifth, nullptr);
            EXPECT_EQ(fifth->toDictionary()->find(QStringLiteral("enabled_context_menu"))->toBoolean(), false);
            EXPECT_EQ(refreshes, 1);
            // A second launch finds nothing left to add.
            FinderMenu::installDefaults(setup(withFifth()));
            EXPECT_EQ(refreshes, 1);
        }
    }
}

TEST_F(FinderMenuTest, OnlyBothFlagsFalseSwitchAServiceOff)
{
    const FinderMenu::Service open = FinderMenu::services().first();
    const QString key = FinderMenu::statusKey(open.title, open.message);
    struct Case {
        const char *what;
        PlistValue entry;
        bool enabled;
    };
    // A service is off only if both flags are present and are booleans equal to false. The text NO
    // is not a boolean, so that entry counts as on, as does one that is not a dictionary.
    const Case cases[] = {
        {"both false", flags(false, false), false},
        {"context false, services true", flags(false, true), true},
        {"context true, services false", flags(true, false), true},
        {"one flag missing", flags(false, std::nullopt), true},
        {"a text flag", [] { PlistDictionary d = flags(false, false); d.insert(QStringLiteral("enabled_context_menu"), QStringLiteral("NO")); return d; }(), true},
        {"not a dictionary", PlistValue(false), true},
    };
    for (const Case &c : cases) {
        PlistDictionary status;
        status.insert(key, c.entry);
        EXPECT_EQ(FinderMenu::isEnabled(open, status), c.enabled) << c.what;
    }

    // One service off in both menus and the rest on reads as off.
    FinderMenu::setEnabled(true, setup());
    PlistDictionary status = table();
    status.insert(key, flags(false, false));
    store(status);
    EXPECT_FALSE(switchReadsOn());
}

TEST_F(FinderMenuTest, RemovingTakesOnlyOurEntriesAndWritesOnlyWhenSomethingWent)
{
    PlistDictionary status;
    status.insert(QStringLiteral("com.example.other - Do It - doIt"), flags(true, true));
    // Begins like our identifier but goes on with another letter, so matching by the bare
    // identifier would wrongly remove it.
    status.insert(QStringLiteral("com.lowmarsh.kolvaneX - T - m"), flags(true, true));
    store(status);
    const ino_t before = inode(file());
    FinderMenu::removeEntries(setup());
    // Nothing of ours was in the table, so the file must not even be rewritten with the same
    // contents.
    EXPECT_EQ(inode(file()), before);

    FinderMenu::setEnabled(false, setup());
    FinderMenu::removeEntries(setup());
    // Our four entries came and went; the two foreign ones are left exactly as stored.
    EXPECT_EQ(table(), status);

    // An emptied table takes the key away.
    store(PlistDictionary());
    FinderMenu::setEnabled(true, setup());
    FinderMenu::removeEntries(setup());
    // Looks in the store itself, because reading through table might not tell an absent key from
    // an empty dictionary.
    EXPECT_FALSE(DefaultsStore(QStringLiteral("pbs"), folder.path()).contains(QStringLiteral("NSServicesStatus")));
}

} // namespace
