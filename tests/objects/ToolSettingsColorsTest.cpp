/*
 * Checks how ToolSettings keeps its custom and recent colour lists and its left, right and text
 * colours, in memory and in the plist on disk. A test launches settings on a SettingsDomain,
 * changes colours through them, then compares the getters with what is read back from the file.
 * Changes made in one turn of the event loop are gathered into one write. fileWrites flushes what
 * is pending and returns the writes since its last call, so calls that ignore the result are there
 * to reset the count.
 */
#include "ToolSettingsFixture.h"

#include "objects/ColorString.h"
#include "objects/ToolSettings.h"

#include <gtest/gtest.h>

namespace {

// Colours are compared as strings because QColor holds 16 bits a channel, so two colours with the
// same string can still be unequal.
QStringList hexList(const QList<QColor> &colors)
{
    QStringList out;
    for (const QColor &c : colors)
        out << hexString(c);
    return out;
}

// Gives an empty list when the key is missing or holds no array. An entry that is not a string
// becomes an empty string, so the size still matches the file. onDisk flushes first, so a call
// here can itself cause the pending write.
QStringList stored(const SettingsDomain &domain, const char *key)
{
    QStringList out;
    if (std::optional<PlistValue> value = domain.onDisk(QString::fromLatin1(key)); value && value->isArray())
        for (const PlistValue &entry : *value->toArray())
            out << entry.toString().value_or(QString());
    return out;
}

// A distinct grey for each n.
QColor grey(int n) { return QColor(n, n, n); }
QString greyHex(int n) { return hexString(grey(n)); }

} // namespace

TEST(ToolSettingsColors, CustomListMovesRepeatsToTheEndAndKeeps22)
{
    SettingsDomain domain;
    ToolSettings &s = domain.launch();
    domain.fileWrites();
    for (int n = 1; n <= 22; ++n)
        s.addCustomColor(grey(n));
    // No event turn passes between the 22 additions, so the flush inside fileWrites saves them
    // together.
    EXPECT_EQ(domain.fileWrites(), 1);
    EXPECT_EQ(s.customColors().size(), 22);

    // A 23rd colour pushes out the oldest.
    s.addCustomColor(grey(23));
    ASSERT_EQ(s.customColors().size(), 22);
    EXPECT_EQ(hexString(s.customColors().first()), greyHex(2));
    EXPECT_EQ(hexString(s.customColors().last()), greyHex(23));

    // Re-adding a colour (one that gives the same colour string) moves it to the end; still
    // written.
    domain.fileWrites();
    s.addCustomColor(QColor::fromRgbF(5.001f / 255, 5.0f / 255, 4.999f / 255));
    EXPECT_EQ(domain.fileWrites(), 1);
    const QStringList list = hexList(s.customColors());
    // The list was 2 to 23 and is now 2 to 4, 6 to 23, then 5: still 22 entries.
    EXPECT_EQ(list.size(), 22);
    EXPECT_EQ(list.count(greyHex(5)), 1);
    EXPECT_EQ(list.last(), greyHex(5));
    EXPECT_EQ(stored(domain, "LMCustomColors"), list);
}

TEST(ToolSettingsColors, ALongerStoredCustomListLoadsWholeUntilTheNextAddition)
{
    SettingsDomain domain;
    PlistValue::Array long25;
    for (int n = 1; n <= 25; ++n)
        long25.append(PlistValue(greyHex(n)));
    domain.seed(QStringLiteral("LMCustomColors"), PlistValue(long25));
    ToolSettings &s = domain.launch();
    EXPECT_EQ(s.customColors().size(), 25);
    EXPECT_EQ(stored(domain, "LMCustomColors").size(), 25);

    s.addCustomColor(grey(100));
    const QStringList list = hexList(s.customColors());
    ASSERT_EQ(list.size(), 22);
    // One addition to 25 makes 26, so four entries, 1 to 4, go at once.
    EXPECT_EQ(list.first(), greyHex(5));  // the last 22: greys 5 … 25, then the new one
    EXPECT_EQ(list.last(), greyHex(100));
    EXPECT_EQ(stored(domain, "LMCustomColors"), list);
}

TEST(ToolSettingsColors, RemovingOrReplacingOutsideTheListWritesNothing)
{
    SettingsDomain domain;
    ToolSettings &s = domain.launch();
    s.addCustomColor(grey(1));
    s.addCustomColor(grey(2));
    domain.fileWrites();
    auto listSignals = countSignal(&s, &ToolSettings::customColorsChanged);
    // With two entries the valid indices are 0 and 1, so 2 is the first one past the end.
    for (qsizetype bad : {qsizetype(-1), qsizetype(2), qsizetype(99)}) {
        s.removeCustomColor(bad);
        s.replaceCustomColor(bad, grey(9));
    }
    EXPECT_EQ(domain.fileWrites(), 0);
    EXPECT_EQ(*listSignals, 0);
    EXPECT_EQ(hexList(s.customColors()), (QStringList{greyHex(1), greyHex(2)}));

    // Replacing checks no duplicates; removing takes out that entry only.
    s.replaceCustomColor(0, grey(2));
    EXPECT_EQ(hexList(s.customColors()), (QStringList{greyHex(2), greyHex(2)}));
    s.removeCustomColor(1);
    EXPECT_EQ(hexList(s.customColors()), QStringList{greyHex(2)});
    // The replacement and the removal fall in the same turn and share a write.
    EXPECT_EQ(domain.fileWrites(), 1);
    EXPECT_EQ(stored(domain, "LMCustomColors"), QStringList{greyHex(2)});
}

TEST(ToolSettingsColors, RecentListPutsTheColourFirstAndKeeps8)
{
    SettingsDomain domain;
    ToolSettings &s = domain.launch();
    domain.fileWrites();
    for (int n = 1; n <= 9; ++n)
        s.addRecentColor(grey(n));
    EXPECT_EQ(domain.fileWrites(), 1);
    QStringList expected;
    for (int n = 9; n >= 2; --n)
        expected << greyHex(n);
    EXPECT_EQ(hexList(s.recentColors()), expected);  // the first colour fell out
    EXPECT_EQ(stored(domain, "LMRecentColors"), expected);

    // The colour at the head again: nothing is written, nothing is announced.
    auto listSignals = countSignal(&s, &ToolSettings::recentColorsChanged);
    s.addRecentColor(grey(9));
    // Red 9.2 is held as 2364 of 65535 where grey 9 has 2313, yet both give #090909: the match is
    // on the string.
    s.addRecentColor(QColor::fromRgbF(9.2f / 255, 9.0f / 255, 9.0f / 255));
    EXPECT_EQ(domain.fileWrites(), 0);
    EXPECT_EQ(*listSignals, 0);

    // The third one moves to the front without a copy.
    s.addRecentColor(grey(7));
    EXPECT_EQ(domain.fileWrites(), 1);
    const QStringList list = hexList(s.recentColors());
    EXPECT_EQ(list.size(), 8);
    EXPECT_EQ(list.first(), greyHex(7));
    EXPECT_EQ(list.count(greyHex(7)), 1);
    // The order is now 7, 9, 8, 6, 5, 4, 3, 2: the others keep their order behind the moved one.
    EXPECT_EQ(list.mid(1, 2), (QStringList{greyHex(9), greyHex(8)}));
}

TEST(ToolSettingsColors, SwapTwiceRestoresAndWritesBothKeysTwice)
{
    SettingsDomain domain;
    ToolSettings &s = domain.launch();
    s.setPrimary(QColor(255, 0, 0));
    s.setSecondary(QColor(0, 0, 255, 51));
    QStringList changedKeys;
    QObject::connect(s.defaults(), &DefaultsStore::changed, [&](const QString &key) { changedKeys << key; });
    domain.fileWrites();

    s.swapColors();
    // Alpha 51 is 33 in hex; an opaque colour is written without alpha digits.
    EXPECT_EQ(hexString(s.primary()), "#0000FF33");
    EXPECT_EQ(hexString(s.secondary()), "#FF0000");
    // Reading the disk flushes the first swap. Without this line both swaps would wait for the
    // same flush and the count below would not be 2.
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMLeftColor")), PlistValue(QStringLiteral("#0000FF33")));
    s.swapColors();
    EXPECT_EQ(hexString(s.primary()), "#FF0000");
    EXPECT_EQ(hexString(s.secondary()), "#0000FF33");
    EXPECT_EQ(domain.fileWrites(), 2);  // one for each turn the file was looked at
    EXPECT_EQ(changedKeys, (QStringList{"LMLeftColor", "LMRightColor", "LMLeftColor", "LMRightColor"}));

    s.setTextColor(QColor(0, 128, 0));
    domain.fileWrites();
    s.resetColors();
    EXPECT_EQ(domain.fileWrites(), 1);
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMLeftColor")), PlistValue(QStringLiteral("#000000")));
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMRightColor")), PlistValue(QStringLiteral("#FFFFFF")));
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMTextColor")), PlistValue(QStringLiteral("#000000")));
}
