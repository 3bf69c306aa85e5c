/*
 * Exercises the parsing, lookup, writing and Exec quoting of desktop entries, and the mapping
 * between entry files and desktop IDs. The reading cases hand text to parse and query the result
 * by group and key. The writing cases send values through setString or setList, toBytes and parse
 * again, so a mismatch between the two directions shows. The ID case alone works on files, and it
 * sets up a DesktopSandbox before any lookup because findDesktopEntry takes no folder argument.
 */
#include "platform/desktop/DesktopEntry.h"

#include "support/DesktopSandbox.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

const QString group = QStringLiteral("Desktop Entry");

TEST(DesktopEntryTest, LocalisedNamesFallBackInTheRulesOrder)
{
    const DesktopEntry entry = DesktopEntry::parse(
        "# comment\n[Desktop Entry]\nName=Viewer\nName[de]=Betrachter\nName[de_AT]=Schauer\n"
        "Name[sr@latin]=Pregledac\nName[sr_RS@latin]=Pregledač\n");
    struct Case {
        const char *locale;
        const char *expected;
    };
    // The encoding plays no part, and narrower keys win over wider ones: sr_RS.UTF-8@latin takes
    // Name[sr_RS@latin], while sr_BA@latin has no key for its country and falls back to
    // Name[sr@latin]. C and fr_FR match no variant and end at the plain Name.
    const Case cases[] = {
        {"C", "Viewer"},
        {"de_DE.UTF-8", "Betrachter"},
        {"de_AT.UTF-8", "Schauer"},
        {"de", "Betrachter"},
        {"sr_RS.UTF-8@latin", "Pregledač"},
        {"sr_BA@latin", "Pregledac"},
        {"fr_FR", "Viewer"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(entry.localeString(group, QStringLiteral("Name"), QString::fromLatin1(c.locale)),
                  QString::fromUtf8(c.expected))
            << c.locale;
}

TEST(DesktopEntryTest, ReadsEscapesListsAndOnlyKeysInsideGroups)
{
    // With the C++ escaping undone, the text holds Comment=\sa\tb\nc\\d and an item a\;b, so the
    // parser itself has to decode them.
    const DesktopEntry entry = DesktopEntry::parse(
        "Stray=before any group\n[Desktop Entry]\nComment=\\sa\\tb\\nc\\\\d\nMimeType=image/png;a\\;b;image/gif\n"
        "Key = spaced\nnot a key line\nTerminal=true\n[Other]\nName=other\n");
    // A missing key reads as nullopt, which keeps it apart from a key with an empty value.
    EXPECT_EQ(entry.rawValue(group, QStringLiteral("Stray")), std::nullopt);
    EXPECT_EQ(entry.string(group, QStringLiteral("Comment")), QStringLiteral(" a\tb\nc\\d"));
    // An escaped semicolon stays inside its item, and the last item counts without a closing
    // semicolon.
    EXPECT_EQ(entry.list(group, QStringLiteral("MimeType")),
              (QStringList{QStringLiteral("image/png"), QStringLiteral("a;b"), QStringLiteral("image/gif")}));
    EXPECT_EQ(entry.string(group, QStringLiteral("Key")), QStringLiteral("spaced"));
    // Terminal stands after the line without an equals sign, so such a line must not end the
    // parse.
    EXPECT_EQ(entry.boolean(group, QStringLiteral("Terminal")), true);
    EXPECT_EQ(entry.string(QStringLiteral("Other"), QStringLiteral("Name")), QStringLiteral("other"));
}

TEST(DesktopEntryTest, WrittenValuesReadBackAsTheyWere)
{
    DesktopEntry entry;
    entry.comments << QStringLiteral("ours");
    // Blanks around the equals sign are dropped on reading and a raw newline would end the line,
    // so both survive only when written as escapes.
    entry.setString(group, QStringLiteral("Name"), QStringLiteral(" lead\\ing\nline"));
    entry.setList(group, QStringLiteral("MimeType"), {QStringLiteral("a;b"), QStringLiteral("c")});
    const DesktopEntry back = DesktopEntry::parse(entry.toBytes());
    EXPECT_TRUE(entry.toBytes().startsWith("# ours\n"));
    EXPECT_EQ(back.string(group, QStringLiteral("Name")), QStringLiteral(" lead\\ing\nline"));
    EXPECT_EQ(back.list(group, QStringLiteral("MimeType")), (QStringList{QStringLiteral("a;b"), QStringLiteral("c")}));
}

// Names that a careless quoting would split, expand or run: each must come back as one
// argument, exactly, through the file's string escapes and the Exec rules.
TEST(DesktopEntryTest, ExecArgumentsSurviveQuotingEscapesAndSplitting)
{
    // The empty name must stay an argument of its own, and the percent sign must not be taken for
    // a field code.
    const QStringList names = {
        QStringLiteral("-x.png"), QStringLiteral("a b.png"), QStringLiteral("$(touch pwned).png"),
        QStringLiteral("it's \"q\".png"), QStringLiteral("new\nline.png"), QStringLiteral("100%.png"),
        QStringLiteral("back\\slash `tick`.png"), QStringLiteral("plain.png"), QString(),
    };
    for (const QString &name : names) {
        DesktopEntry entry;
        // Quoting comes first and setString's escapes go on top; reading undoes them in reverse,
        // with string, splitExec and then expandExec. The %F stays outside the quoting so that it
        // still works as a field code.
        entry.setString(group, QStringLiteral("Exec"),
                        DesktopEntry::quoteExecArgument(QStringLiteral("/opt/my app/kolvane")) + QLatin1Char(' ')
                            + DesktopEntry::quoteExecArgument(name) + QStringLiteral(" -- %F"));
        const auto exec = DesktopEntry::parse(entry.toBytes()).string(group, QStringLiteral("Exec"));
        ASSERT_TRUE(exec);
        const auto split = DesktopEntry::splitExec(*exec);
        ASSERT_TRUE(split) << name.toStdString();
        // %F turns into one argument per file after the split, so the space in "/f 1" doesn't
        // divide it.
        EXPECT_EQ(DesktopEntry::expandExec(*split, {QStringLiteral("/f 1"), QStringLiteral("/f2")}),
                  (QStringList{QStringLiteral("/opt/my app/kolvane"), name, QStringLiteral("--"),
                               QStringLiteral("/f 1"), QStringLiteral("/f2")}))
            << name.toStdString();
    }
    EXPECT_EQ(DesktopEntry::quoteExecArgument(QStringLiteral("/usr/bin/kolvane")), QStringLiteral("/usr/bin/kolvane"));
    EXPECT_EQ(DesktopEntry::splitExec(QStringLiteral("a \"unterminated")), std::nullopt);
}

TEST(DesktopEntryTest, DesktopIdsFollowTheApplicationsFolders)
{
    DesktopSandbox sandbox;
    const QString nested = DesktopSandbox::addApp(sandbox.systemApplications() + QStringLiteral("/kde"),
                                                  QStringLiteral("x.desktop"), QStringLiteral("X"), {});
    const QString user = DesktopSandbox::addApp(sandbox.userApplications(), QStringLiteral("y.desktop"),
                                                QStringLiteral("Y"), {});
    EXPECT_EQ(desktopId(nested), QStringLiteral("kde-x.desktop"));
    EXPECT_EQ(desktopId(user), QStringLiteral("y.desktop"));
    // A file outside the applications folders has no ID, even with a valid entry name.
    EXPECT_EQ(desktopId(sandbox.home() + QStringLiteral("/y.desktop")), QString());
    EXPECT_EQ(findDesktopEntry(QStringLiteral("kde-x.desktop")), nested);
    EXPECT_EQ(findDesktopEntry(QStringLiteral("y.desktop")), user);
    // A user's entry shadows the system's of the same ID.
    const QString shadow = DesktopSandbox::addApp(sandbox.userApplications(), QStringLiteral("kde-x.desktop"),
                                                  QStringLiteral("X2"), {});
    EXPECT_EQ(findDesktopEntry(QStringLiteral("kde-x.desktop")), shadow);
    // A y.desktop does exist in the user's folder, so a name with a path in front must not be cut
    // down to its last part.
    for (const char *bad : {"../y.desktop", "a/y.desktop", "", "y.txt"})
        EXPECT_EQ(findDesktopEntry(QString::fromLatin1(bad)), QString()) << bad;
}

} // namespace
