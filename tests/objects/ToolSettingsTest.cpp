/*
 * Runs ToolSettings against a throwaway settings domain and checks three things: what each stored,
 * malformed or absent value reads as, what ends up in the domain's file, and which signals an
 * assignment sends. Most cases go the same way: seed raw values, launch the settings, read the
 * getters, then look at the file through onDisk or count its rewrites. Seeding has to come before
 * launch, because the settings read their values as they are made. The counts expected after a
 * launch cover the launch alone, not the seeding, and each fileWrites call starts a new count.
 */
#include "ToolSettingsFixture.h"

#include "objects/ColorString.h"
#include "objects/ToolSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace {

using Getter = bool (ToolSettings::*)() const;
using Setter = void (ToolSettings::*)(bool);

// Ties a stored key to its getter and setter as member pointers, so that one loop can drive all
// the Boolean preferences through (s.*get)() and (s.*set)(value).
struct BoolKey {
    const char *key;
    Getter get;
    Setter set;
    bool coercing;  // read with the coercing reading (absent is false), else a Boolean only
};

// The coercing flag also gives the default: an absent key reads false in a coercing row and true
// in the others. A new Boolean preference needs a row here, or the loops over this table pass it
// by.
const BoolKey boolKeys[] = {
    {"LMNewLayerForAdds", &ToolSettings::addsOnNewLayer, &ToolSettings::setAddsOnNewLayer, true},
    {"LMKeepsObjects", &ToolSettings::keepsObjects, &ToolSettings::setKeepsObjects, false},
    {"LMSnaps", &ToolSettings::snaps, &ToolSettings::setSnaps, false},
    {"LMFullViewOnStart", &ToolSettings::fullViewOnStart, &ToolSettings::setFullViewOnStart, false},
    {"LMAutoHide", &ToolSettings::autoHide, &ToolSettings::setAutoHide, false},
    {"LMZoomToFit", &ToolSettings::zoomToFit, &ToolSettings::setZoomToFit, false},
    {"LMShrinkToFit", &ToolSettings::shrinkToFit, &ToolSettings::setShrinkToFit, false},
    {"LMReadAhead", &ToolSettings::readAhead, &ToolSettings::setReadAhead, false},
    {"LMCacheBehind", &ToolSettings::cacheBehind, &ToolSettings::setCacheBehind, false},
    {"LMIncludeVideos", &ToolSettings::includeVideos, &ToolSettings::setIncludeVideos, false},
    {"LMAutoPlayVideos", &ToolSettings::autoPlayVideos, &ToolSettings::setAutoPlayVideos, false},
    {"LMAutoPlayMuted", &ToolSettings::autoPlayMuted, &ToolSettings::setAutoPlayMuted, false},
    {"LMStartInViewer", &ToolSettings::startInViewer, &ToolSettings::setStartInViewer, false},
    {"LMMultipleInstances", &ToolSettings::multipleInstances, &ToolSettings::setMultipleInstances, false},
    {"LMPanelOnRight", &ToolSettings::panelOnRight, &ToolSettings::setPanelOnRight, true},
    {"LMReverseBrowsing", &ToolSettings::reverseBrowsing, &ToolSettings::setReverseBrowsing, true},
    {"LMOnionSkin", &ToolSettings::onionSkin, &ToolSettings::setOnionSkin, true},
    {"LMStripOnSave", &ToolSettings::stripOnSave, &ToolSettings::setStripOnSave, true},
};

// Colours are compared as text, so a failed check prints readable values. The form is upper case
// with alpha last, and alpha is left out when the colour is opaque: QColor(1, 1, 1, 0) gives
// #01010100, QColor(1, 2, 3) gives #010203.
QString hex(const QColor &color) { return hexString(color); }

QStringList hexList(const QList<QColor> &colors)
{
    QStringList out;
    for (const QColor &c : colors)
        out << hexString(c);
    return out;
}

// Builds the stored form of a colour list, an array of text entries. The texts go in as given, so
// malformed ones can be seeded too.
PlistValue textList(const QStringList &texts)
{
    PlistValue::Array array;
    for (const QString &t : texts)
        array.append(PlistValue(t));
    return PlistValue(array);
}

// Turns a stored list back into texts without hiding a wrong type. A missing or non-array value
// gives one marker entry rather than an empty result, so a key that was never written cannot pass
// for a stored empty list.
QStringList storedTexts(const std::optional<PlistValue> &value)
{
    QStringList out;
    if (!value || !value->isArray())
        return {QStringLiteral("<not a list>")};
    for (const PlistValue &entry : *value->toArray())
        out << entry.toString().value_or(QStringLiteral("<not text>"));
    return out;
}

} // namespace

TEST(ToolSettingsStore, EmptyDomainGivesEveryDefaultAndWritesOnlyTheLists)
{
    SettingsDomain domain;
    ToolSettings &s = domain.launch();

    // The default is the opposite of the coercing flag, so LMSnaps is expected true and
    // LMOnionSkin false.
    for (const BoolKey &row : boolKeys)
        EXPECT_EQ((s.*row.get)(), !row.coercing) << row.key;
    EXPECT_EQ(s.startWith(), StartWith::photos);
    EXPECT_EQ(s.openIn(), OpenIn::newTab);
    EXPECT_EQ(s.newWindowIn(), NewWindowIn::sameApp);
    EXPECT_EQ(hex(s.primary()), "#000000");
    EXPECT_EQ(hex(s.secondary()), "#FFFFFF");
    EXPECT_EQ(hex(s.textColor()), "#000000");
    EXPECT_EQ(hex(s.back()), "#FFF4B8");
    // Checks the channel itself as well as the hex text: F4 is 244, so green must be 244/255, to
    // float precision.
    EXPECT_FLOAT_EQ(s.back().greenF(), 244.0f / 255.0f);
    EXPECT_TRUE(s.customColors().isEmpty());
    EXPECT_TRUE(s.recentColors().isEmpty());

    // The properties that are never stored.
    EXPECT_EQ(s.tool(), Tool::rectSelect);
    EXPECT_EQ(s.toolSerial(), 0);
    EXPECT_EQ(s.bubbleStyle(), ShapeStyle::both);
    EXPECT_EQ(s.bubbleCorner(), 16);
    EXPECT_TRUE(s.sizes().empty());
    EXPECT_EQ(s.shapeStyle(), ShapeStyle::outline);
    EXPECT_EQ(s.stampStyle(), ShapeStyle::fill);
    EXPECT_EQ(s.stamp(), art(PresetStamp::star));
    EXPECT_EQ(s.backStyle(), BackStyle::none);
    EXPECT_FALSE(s.hasShadow());
    EXPECT_EQ(s.shadow(), (ObjectShadow{8, 5, 0.5}));
    EXPECT_FALSE(s.dashed());
    EXPECT_TRUE(s.antialias());
    EXPECT_EQ(s.tolerance(), 32);
    EXPECT_TRUE(s.contiguous());
    EXPECT_EQ(s.font(), (FontSpec{FontSpec::defaultFamily(), 24, false, false}));
    EXPECT_TRUE(s.showGrid());
    EXPECT_EQ(s.redactStyle(), RedactStyle::pixelate);
    EXPECT_FALSE(s.filterAllLayers());
    EXPECT_TRUE(s.filterInSelection());
    EXPECT_EQ(s.blurStrength(), 8);
    EXPECT_EQ(s.cropShape(), CropShape::free);
    EXPECT_FALSE(s.copiedStyle());
    EXPECT_EQ(s.magnify(), 2);
    EXPECT_FALSE(s.objectKind());
    EXPECT_EQ(s.objectCount(), 0);
    EXPECT_EQ(s.markerNumber(), 1);
    EXPECT_EQ(s.objectOwner(), nullptr);
    // With no object being edited, the active tool is the same as the chosen tool.
    EXPECT_EQ(s.activeTool(), Tool::rectSelect);

    // One write: both lists, stored as empty lists; no colour and no preference.
    EXPECT_EQ(domain.fileWrites(), 1);
    // The exact key list is compared, so a default that leaked into the file as a stored value
    // would fail here.
    EXPECT_EQ(domain.keysOnDisk(), (QStringList{"LMCustomColors", "LMRecentColors"}));
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMCustomColors")), PlistValue(PlistValue::Array{}));
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMRecentColors")), PlistValue(PlistValue::Array{}));
}

TEST(ToolSettingsStore, EveryBooleanKeyStoredRightWrongOrAbsent)
{
    // What a stored value reads as under the coercing reading and under the Boolean-only one.
    struct Stored { const char *what; std::optional<PlistValue> value; bool coercing; bool booleanOnly; };
    // The coercing reading takes the texts YES, true and 1 and nonzero numbers as true; lower-case
    // yes, data and lists give false. The Boolean-only reading ignores whatever is not a Boolean
    // and falls back to true, so the stored Boolean false is the one row that turns it off.
    const std::vector<Stored> stored = {
        {"true", PlistValue(true), true, true},
        {"false", PlistValue(false), false, false},
        {"absent", std::nullopt, false, true},
        {"text YES", PlistValue(QStringLiteral("YES")), true, true},
        {"text NO", PlistValue(QStringLiteral("NO")), false, true},
        {"text true", PlistValue(QStringLiteral("true")), true, true},
        {"text 1", PlistValue(QStringLiteral("1")), true, true},
        {"text yes", PlistValue(QStringLiteral("yes")), false, true},
        {"integer 0", PlistValue(0), false, true},
        {"integer 7", PlistValue(7), true, true},
        {"real 0.5", PlistValue(0.5), true, true},
        {"data", PlistValue(QByteArray("\x01", 1)), false, true},
        {"list", PlistValue(PlistValue::Array{PlistValue(true)}), false, true},
    };
    // Each stored form gets a fresh domain with all the Boolean keys seeded alike, so a single
    // launch checks the whole table. The absent row seeds nothing.
    for (const Stored &row : stored) {
        SettingsDomain domain;
        if (row.value)
            for (const BoolKey &key : boolKeys)
                domain.seed(QString::fromLatin1(key.key), *row.value);
        ToolSettings &s = domain.launch();
        // The text NO shows the difference: LMOnionSkin, a coercing key, reads false, while
        // LMSnaps ignores the text and reads true.
        for (const BoolKey &key : boolKeys)
            EXPECT_EQ((s.*key.get)(), key.coercing ? row.coercing : row.booleanOnly) << key.key << " " << row.what;
        // Reading never rewrites a preference.
        EXPECT_EQ(domain.fileWrites(), 1) << row.what;
        // The one write counted above is that of the two colour lists. The seeded values must come
        // through it with their type intact, and an absent key must still be absent, since an
        // empty optional equals only another empty one.
        for (const BoolKey &key : boolKeys)
            EXPECT_EQ(domain.onDisk(QString::fromLatin1(key.key)), row.value) << key.key << " " << row.what;
    }
}

TEST(ToolSettingsStore, ChoiceKeysStoredRightWrongOrAbsent)
{
    // The reads predicate carries the expected value inside it, so rows for two different enum
    // types fit in one table.
    struct Row { const char *key; std::optional<PlistValue> value; std::function<bool(const ToolSettings &)> reads; };
    auto text = [](const char *t) { return PlistValue(QString::fromLatin1(t)); };
    auto startWith = [](StartWith v) { return [v](const ToolSettings &s) { return s.startWith() == v; }; };
    auto newWindowIn = [](NewWindowIn v) { return [v](const ToolSettings &s) { return s.newWindowIn() == v; }; };
    // Matching is exact, including case: lastFolder is taken, but LastFolder, an unknown word or a
    // number reads as the value for an absent key, photos or sameApp.
    const std::vector<Row> rows = {
        {"LMStartWith", text("lastFolder"), startWith(StartWith::lastFolder)},
        {"LMStartWith", text("ask"), startWith(StartWith::ask)},
        {"LMStartWith", text("folder"), startWith(StartWith::photos)},
        {"LMStartWith", text("LastFolder"), startWith(StartWith::photos)},
        {"LMStartWith", PlistValue(3), startWith(StartWith::photos)},
        {"LMStartWith", std::nullopt, startWith(StartWith::photos)},
        {"LMNewWindowIn", text("separateApp"), newWindowIn(NewWindowIn::separateApp)},
        {"LMNewWindowIn", text("SeparateApp"), newWindowIn(NewWindowIn::sameApp)},
        {"LMNewWindowIn", text("sameApp"), newWindowIn(NewWindowIn::sameApp)},
        {"LMNewWindowIn", PlistValue(true), newWindowIn(NewWindowIn::sameApp)},
        {"LMNewWindowIn", std::nullopt, newWindowIn(NewWindowIn::sameApp)},
    };
    for (const Row &row : rows) {
        SettingsDomain domain;
        if (row.value)
            domain.seed(QString::fromLatin1(row.key), *row.value);
        const ToolSettings &s = domain.launch();
        EXPECT_TRUE(row.reads(s)) << row.key << " " << (row.value ? "stored" : "absent");
        // An unrecognised choice stays in the file as it was; the fallback lives in memory only.
        EXPECT_EQ(domain.onDisk(QString::fromLatin1(row.key)), row.value) << row.key;
    }
}

TEST(ToolSettingsStore, OpenInFallsBackOnASingleInstanceOnlyForABooleanFalse)
{
    struct Row { std::optional<PlistValue> openIn; std::optional<PlistValue> multiple; OpenIn reads; };
    auto text = [](const char *t) { return PlistValue(QString::fromLatin1(t)); };
    // A recognised LMOpenIn text wins whatever LMMultipleInstances holds. Otherwise the fallback
    // is sameTab if that key is the Boolean false, and newTab in every other row: NewTab with a
    // Boolean false gives sameTab, while an absent choice with the text NO or the integer 0 gives
    // newTab.
    const std::vector<Row> rows = {
        {std::nullopt, std::nullopt, OpenIn::newTab},
        {std::nullopt, PlistValue(false), OpenIn::sameTab},
        {std::nullopt, PlistValue(true), OpenIn::newTab},
        {std::nullopt, text("NO"), OpenIn::newTab},
        {std::nullopt, PlistValue(0), OpenIn::newTab},
        {text("newWindow"), PlistValue(false), OpenIn::newWindow},
        {text("newWindow"), PlistValue(true), OpenIn::newWindow},
        {text("sameTab"), std::nullopt, OpenIn::sameTab},
        {text("newTab"), PlistValue(false), OpenIn::newTab},
        {text("NewTab"), PlistValue(false), OpenIn::sameTab},
        {text("NewTab"), std::nullopt, OpenIn::newTab},
        {PlistValue(1), PlistValue(false), OpenIn::sameTab},
    };
    for (const Row &row : rows) {
        SettingsDomain domain;
        // Each key is seeded only when its row has a value, so absent and malformed stay separate
        // cases.
        if (row.openIn)
            domain.seed(QStringLiteral("LMOpenIn"), *row.openIn);
        if (row.multiple)
            domain.seed(QStringLiteral("LMMultipleInstances"), *row.multiple);
        const ToolSettings &s = domain.launch();
        EXPECT_EQ(s.openIn(), row.reads) << rawValue(row.reads).toStdString();
        // Reading the choice never stores it.
        EXPECT_EQ(domain.onDisk(QStringLiteral("LMOpenIn")), row.openIn);
    }
}

TEST(ToolSettingsStore, ColourKeysStoredRightWrongOrAbsent)
{
    // The getters return a const reference, which the member pointer type has to match exactly.
    struct Key { const char *key; const QColor &(ToolSettings::*get)() const; const char *initial; };
    const Key keys[] = {
        {"LMLeftColor", &ToolSettings::primary, "#000000"},
        {"LMRightColor", &ToolSettings::secondary, "#FFFFFF"},
        {"LMBackColor", &ToolSettings::back, "#FFF4B8"},
        {"LMTextColor", &ToolSettings::textColor, "#000000"},
    };
    // stored value → the colour read, and what the file holds afterwards (none: unchanged).
    struct Stored { std::optional<PlistValue> value; const char *reads; std::optional<QString> rewritten; };
    // Parsing ignores surrounding spaces, letter case and a missing leading #, and doubles the
    // digits of the short form: f80 becomes FF8800. An alpha of FF is dropped, while 80 is kept. A
    // null reads field stands for the key's own initial colour; text that does not parse, integers
    // and data all end there.
    const std::vector<Stored> stored = {
        {PlistValue(QStringLiteral("#ff8000")), "#FF8000", QStringLiteral("#FF8000")},
        {PlistValue(QStringLiteral("#FF8000")), "#FF8000", QStringLiteral("#FF8000")},
        {PlistValue(QStringLiteral("  f80 ")), "#FF8800", QStringLiteral("#FF8800")},
        {PlistValue(QStringLiteral("#112233FF")), "#112233", QStringLiteral("#112233")},
        {PlistValue(QStringLiteral("#11223380")), "#11223380", QStringLiteral("#11223380")},
        {PlistValue(QStringLiteral("orange")), nullptr, std::nullopt},
        {PlistValue(0xff8000), nullptr, std::nullopt},
        {PlistValue(QByteArray("#ff8000")), nullptr, std::nullopt},
        {std::nullopt, nullptr, std::nullopt},
    };
    for (const Key &key : keys) {
        for (const Stored &row : stored) {
            SettingsDomain domain;
            if (row.value)
                domain.seed(QString::fromLatin1(key.key), *row.value);
            const ToolSettings &s = domain.launch();
            // The row is taken by reference, so its address minus the start of the vector is its
            // index. A loop over copies would make this subtraction meaningless.
            const QString label = QString::fromLatin1(key.key) + QLatin1Char(' ') + QString::number(&row - stored.data());
            EXPECT_EQ(hex((s.*key.get)()), QString::fromLatin1(row.reads ? row.reads : key.initial)) << label.toStdString();
            // Looking at the file first lets the pending write happen, but does not use up the
            // count that fileWrites returns below.
            const std::optional<PlistValue> after = domain.onDisk(QString::fromLatin1(key.key));
            // A value that did not parse must be left exactly as stored, not replaced by the
            // initial colour it reads as.
            if (row.rewritten)
                EXPECT_EQ(after, PlistValue(*row.rewritten)) << label.toStdString();
            else
                EXPECT_EQ(after, row.value) << label.toStdString();
            // A colour that parses is written back with the two lists, in the one write of the turn.
            EXPECT_EQ(domain.fileWrites(), 1) << label.toStdString();
        }
    }
}

TEST(ToolSettingsStore, ColourListsStoredRightWrongOrAbsent)
{
    struct Stored { std::optional<PlistValue> value; QStringList reads; };
    // Bad text and a bad type are treated differently. The unparsable text nonsense loses only its
    // own entry and keeps #FF0000, whereas a single non-text entry, the integer 5, makes the whole
    // list read as empty.
    const std::vector<Stored> stored = {
        {textList({"#ff0000", "#00FF0080"}), {"#FF0000", "#00FF0080"}},
        {textList({"#ff0000", "nonsense"}), {"#FF0000"}},
        {textList({}), {}},
        {PlistValue(PlistValue::Array{PlistValue(QStringLiteral("#ff0000")), PlistValue(5)}), {}},
        {PlistValue(QStringLiteral("#ff0000")), {}},
        {PlistValue(true), {}},
        {std::nullopt, {}},
    };
    for (const char *key : {"LMCustomColors", "LMRecentColors"}) {
        for (const Stored &row : stored) {
            SettingsDomain domain;
            if (row.value)
                domain.seed(QString::fromLatin1(key), *row.value);
            const ToolSettings &s = domain.launch();
            // Both lists follow the same rules, so the rows run once for each key and only the
            // getter differs.
            const QList<QColor> &list = QString::fromLatin1(key) == "LMCustomColors" ? s.customColors() : s.recentColors();
            EXPECT_EQ(hexList(list), row.reads) << key;
            // Always written back, in canonical form, an unreadable value as an empty list.
            EXPECT_EQ(storedTexts(domain.onDisk(QString::fromLatin1(key))), row.reads) << key;
            EXPECT_EQ(domain.fileWrites(), 1);
        }
    }
}

TEST(ToolSettingsStore, CreationWritesTheParsedColoursInOrderThenTheLists)
{
    SettingsDomain domain;
    // The colours are seeded in the reverse of the order expected below, so a match cannot come
    // from the order of seeding.
    domain.seed(QStringLiteral("LMTextColor"), PlistValue(QStringLiteral("#336699ff")));
    domain.seed(QStringLiteral("LMBackColor"), PlistValue(QStringLiteral("#aabbcc")));
    domain.seed(QStringLiteral("LMRightColor"), PlistValue(QStringLiteral("#fff")));
    domain.seed(QStringLiteral("LMLeftColor"), PlistValue(QStringLiteral("#ff8000")));
    domain.seed(QStringLiteral("LMKeepsObjects"), PlistValue(QStringLiteral("NO")));
    domain.seed(QStringLiteral("LMSnaps"), PlistValue(false));

    QStringList changedKeys;
    // The connection is made in the opened callback because the settings write while they are
    // being made; connecting after launch returned would miss all of these changes.
    ToolSettings &s = domain.launch([&](DefaultsStore &store) {
        QObject::connect(&store, &DefaultsStore::changed, [&](const QString &key) { changedKeys << key; });
    });
    // Six keys change in the store, yet the file is replaced once, because the changes of one turn
    // are gathered into one write. The two preferences seeded above must not show up here.
    EXPECT_EQ(changedKeys, (QStringList{"LMLeftColor", "LMRightColor", "LMBackColor", "LMTextColor",
                                        "LMCustomColors", "LMRecentColors"}));
    EXPECT_EQ(domain.fileWrites(), 1);
    EXPECT_EQ(hex(s.primary()), "#FF8000");
    EXPECT_EQ(hex(s.secondary()), "#FFFFFF");
    EXPECT_EQ(hex(s.back()), "#AABBCC");
    EXPECT_EQ(hex(s.textColor()), "#336699");
    // The text NO is not a Boolean, so keepsObjects stays at its default of true, while the real
    // Boolean false turns snaps off.
    EXPECT_TRUE(s.keepsObjects());
    EXPECT_FALSE(s.snaps());
    // Colours are stored back in canonical form: #fff is widened to #FFFFFF and #336699ff loses
    // its opaque alpha.
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMRightColor")), PlistValue(QStringLiteral("#FFFFFF")));
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMTextColor")), PlistValue(QStringLiteral("#336699")));
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMKeepsObjects")), PlistValue(QStringLiteral("NO")));
    EXPECT_EQ(domain.onDisk(QStringLiteral("LMSnaps")), PlistValue(false));
}

TEST(ToolSettingsStore, EveryAssignmentOfAPersistedPropertyWritesItsKey)
{
    SettingsDomain domain;
    ToolSettings &s = domain.launch();
    // Uses up the write made by the launch, so that every count below belongs to the assignment
    // just before it.
    domain.fileWrites();

    // Assigning the value the property already has writes again, in the key's stored form.
    for (const BoolKey &key : boolKeys) {
        // The first assignment stores a default for a key that was absent until then, so even an
        // unchanged value has to create the key.
        const bool value = (s.*key.get)();
        (s.*key.set)(value);
        EXPECT_EQ(domain.fileWrites(), 1) << key.key;
        (s.*key.set)(value);  // an equal value is written again
        EXPECT_EQ(domain.fileWrites(), 1) << key.key;
        EXPECT_EQ(domain.onDisk(QString::fromLatin1(key.key)), PlistValue(value)) << key.key;
    }
    struct Row { const char *key; std::function<void()> assign; PlistValue stored; };
    // Several rows assign what the property already holds, such as black to LMLeftColor and newTab
    // to LMOpenIn, and must still write. The others fix the stored form: alpha 128 becomes 80, an
    // HSV red becomes #FF0000, and a duplicate in the custom colours is kept.
    const std::vector<Row> rows = {
        {"LMStartWith", [&] { s.setStartWith(StartWith::lastPicture); }, PlistValue(QStringLiteral("lastPicture"))},
        {"LMOpenIn", [&] { s.setOpenIn(OpenIn::newTab); }, PlistValue(QStringLiteral("newTab"))},
        {"LMNewWindowIn", [&] { s.setNewWindowIn(NewWindowIn::separateApp); }, PlistValue(QStringLiteral("separateApp"))},
        {"LMLeftColor", [&] { s.setPrimary(QColor(0, 0, 0)); }, PlistValue(QStringLiteral("#000000"))},
        {"LMRightColor", [&] { s.setSecondary(QColor(255, 0, 0, 128)); }, PlistValue(QStringLiteral("#FF000080"))},
        {"LMBackColor", [&] { s.setBack(QColor::fromHsvF(0, 1, 1)); }, PlistValue(QStringLiteral("#FF0000"))},
        {"LMTextColor", [&] { s.setTextColor(QColor(1, 2, 3)); }, PlistValue(QStringLiteral("#010203"))},
        {"LMCustomColors", [&] { s.setCustomColors({QColor(255, 128, 0), QColor(255, 128, 0)}); },
         textList({"#FF8000", "#FF8000"})},
        {"LMRecentColors", [&] { s.setRecentColors({}); }, textList({})},
    };
    for (const Row &row : rows) {
        row.assign();
        EXPECT_EQ(domain.fileWrites(), 1) << row.key;
        row.assign();  // an equal value is written again
        EXPECT_EQ(domain.fileWrites(), 1) << row.key;
        EXPECT_EQ(domain.onDisk(QString::fromLatin1(row.key)), row.stored) << row.key;
    }

    // Nothing else is ever stored.
    const QStringList keysBefore = domain.keysOnDisk();
    // These properties live in memory only. Both the write count and the key list are checked: the
    // count catches a needless rewrite of the same content, the list names a key that slipped in.
    s.setTool(Tool::brush);
    s.setSize(20);
    s.setShapeStyle(ShapeStyle::both);
    s.setStampStyle(ShapeStyle::outline);
    s.setBackStyle(BackStyle::oval);
    s.setHasShadow(true);
    s.setFontFamily(QStringLiteral("DejaVu Sans"));
    s.setTolerance(3);
    s.setCropShape(CropShape::square);
    s.setRedactStyle(RedactStyle::solid);
    s.setCopiedStyle(MarkObject{});
    s.setMagnify(4);
    s.setMarkerNumber(9);
    EXPECT_EQ(domain.fileWrites(), 0);
    EXPECT_EQ(domain.keysOnDisk(), keysBefore);
}

TEST(ToolSettingsStore, EveryAssignmentNotifiesEvenWithTheSameValue)
{
    SettingsDomain domain;
    ToolSettings &s = domain.launch();
    // The general changed signal goes out along with the specific one, so its count must equal the
    // number of assignments of any kind.
    auto any = countSignal(&s, &ToolSettings::changed);
    auto snaps = countSignal(&s, &ToolSettings::snapsChanged);
    auto primary = countSignal(&s, &ToolSettings::primaryChanged);
    auto tolerance = countSignal(&s, &ToolSettings::toleranceChanged);
    auto kind = countSignal(&s, &ToolSettings::objectKindChanged);
    auto sizes = countSignal(&s, &ToolSettings::sizesChanged);

    // Six assignments follow, none of which changes what its getter returns: snaps twice, then
    // primary, tolerance, object kind and size once each. That gives the separate counts and the
    // total of 6.
    s.setSnaps(s.snaps());
    s.setSnaps(s.snaps());
    s.setPrimary(s.primary());
    s.setTolerance(32);
    s.setObjectKind(std::nullopt);
    // There is no signal for a single size to count here; setting one announces the whole set of
    // sizes.
    s.setSize(s.size());
    EXPECT_EQ(*snaps, 2);
    EXPECT_EQ(*primary, 1);
    EXPECT_EQ(*tolerance, 1);
    EXPECT_EQ(*kind, 1);
    EXPECT_EQ(*sizes, 1);
    EXPECT_EQ(*any, 6);
}

TEST(ToolSettingsStore, ToolSerialCountsOnlyChangesOfTool)
{
    SettingsDomain domain;
    ToolSettings &s = domain.launch();
    auto toolSignals = countSignal(&s, &ToolSettings::toolChanged);
    s.setTool(Tool::brush);
    s.setTool(Tool::brush);
    // Going from rectSelect to brush counts once and repeating brush adds nothing, though both
    // assignments send the signal. The two real changes after this bring the serial to 3.
    EXPECT_EQ(s.toolSerial(), 1);
    EXPECT_EQ(*toolSignals, 2);
    s.setTool(Tool::rectSelect);
    s.setTool(Tool::line);
    EXPECT_EQ(s.toolSerial(), 3);
    // Editing an object changes the active tool, not the tool.
    s.beginObjectEditing(MarkObject{.tool = Tool::ellipse}, 1, &s);
    EXPECT_EQ(s.toolSerial(), 3);
}

TEST(ToolSettingsStore, ARelaunchKeepsOnlyThePersistedProperties)
{
    SettingsDomain domain;
    {
        // The inner block ends the life of this reference before the second launch, which drops
        // the settings it refers to.
        ToolSettings &s = domain.launch();
        s.setTool(Tool::stamp);
        s.setSize(300);
        s.setShapeStyle(ShapeStyle::fill);
        s.setCopiedStyle(MarkObject{.tool = Tool::arrow});
        s.setHasShadow(true);
        s.setFontSize(60);
        s.setMagnify(5);
        s.setShowGrid(false);
        // From here on the assigned properties are persisted ones. Nothing waits for their write
        // before the relaunch, so the relaunch must not lose a pending write.
        s.setPrimary(QColor(10, 20, 30));
        s.setBack(QColor(1, 1, 1, 0));
        s.addCustomColor(QColor(255, 0, 0));
        s.addRecentColor(QColor(0, 255, 0));
        s.setSnaps(false);
        s.setStripOnSave(true);
        s.setStartWith(StartWith::ask);
        s.setOpenIn(OpenIn::newWindow);
        s.setNewWindowIn(NewWindowIn::separateApp);
    }
    ToolSettings &s = domain.launch();
    // Properties that are not stored come back at their defaults, not at the values set before the
    // relaunch.
    EXPECT_EQ(s.tool(), Tool::rectSelect);
    EXPECT_EQ(s.toolSerial(), 0);
    EXPECT_TRUE(s.sizes().empty());
    EXPECT_EQ(s.shapeStyle(), ShapeStyle::outline);
    EXPECT_FALSE(s.copiedStyle());
    EXPECT_FALSE(s.hasShadow());
    EXPECT_EQ(s.fontSize(), 24);
    EXPECT_EQ(s.magnify(), 2);
    EXPECT_TRUE(s.showGrid());

    // The components 10, 20 and 30 are 0A, 14 and 1E in hex. The fully transparent back colour
    // must keep its 00 alpha, or it would come back opaque.
    EXPECT_EQ(hex(s.primary()), "#0A141E");
    EXPECT_EQ(hex(s.back()), "#01010100");
    EXPECT_EQ(hexList(s.customColors()), QStringList{"#FF0000"});
    EXPECT_EQ(hexList(s.recentColors()), QStringList{"#00FF00"});
    EXPECT_FALSE(s.snaps());
    EXPECT_TRUE(s.stripOnSave());
    EXPECT_EQ(s.startWith(), StartWith::ask);
    EXPECT_EQ(s.openIn(), OpenIn::newWindow);
    EXPECT_EQ(s.newWindowIn(), NewWindowIn::separateApp);
}

TEST(ToolSettingsStore, TheSharedSettingsAreMadeOnceOnTheirOwnDomainAndBelongToTheMainThread)
{
    // The only test that touches the shared settings; the test main has pointed
    // XDG_CONFIG_HOME into its sandbox, so the user's own settings stay out of reach.
    ASSERT_TRUE(ToolSettings::setSharedDomain(QStringLiteral("com.lowmarsh.kolvane.shared-test")));
    // One slot per thread, sized in advance: each thread writes only its own element, so no lock
    // is needed and the vector never reallocates.
    std::vector<ToolSettings *> seen(8, nullptr);
    // Holds the threads until all eight have arrived, so they ask for the shared settings at
    // nearly the same moment and compete to make them.
    std::latch start(static_cast<std::ptrdiff_t>(seen.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = ToolSettings::shared();
        });
    // Joining makes the slots readable here. This thread is blocked while the settings are made,
    // so shared() cannot rely on its event loop to finish.
    for (std::thread &t : threads)
        t.join();
    ToolSettings *shared = ToolSettings::shared();
    for (ToolSettings *s : seen)
        EXPECT_EQ(s, shared);
    // A worker may have made the object, but it must belong to the main thread; otherwise its
    // queued events would be tied to a thread that has already ended.
    EXPECT_EQ(shared->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(shared->defaults()->domain(), "com.lowmarsh.kolvane.shared-test");
    const QString sandbox = qEnvironmentVariable("KOLVANE_TEST_SANDBOX");
    // With no sandbox path the prefix tested next would be a bare slash, which every absolute path
    // has. The slash added there also keeps a sibling folder with a longer name from matching.
    ASSERT_FALSE(sandbox.isEmpty());
    EXPECT_TRUE(shared->defaults()->filePath().startsWith(sandbox + QLatin1Char('/'))) << shared->defaults()->filePath().toStdString();
    // It was loaded: the lists were written back into its own file.
    EXPECT_EQ(shared->defaults()->value(QStringLiteral("LMCustomColors")), PlistValue(PlistValue::Array{}));
    // Too late to change the domain now.
    EXPECT_FALSE(ToolSettings::setSharedDomain(ToolSettings::applicationDomain()));
    // The refused call must leave the existing settings on their domain.
    EXPECT_EQ(ToolSettings::shared()->defaults()->domain(), "com.lowmarsh.kolvane.shared-test");
}

// A colour drag assigns a persisted setting many times within one turn of the event loop: the
// value changes in memory at once, and the file is written once, after the turn.
TEST(ToolSettingsStore, AssignmentsBetweenTwoWritesMakeOneWrite)
{
    SettingsDomain domain;
    ToolSettings &s = domain.launch();
    domain.fileWrites();
    // Reads the file without waiting for the pending write. The onDisk of the fixture would let
    // that write happen first and so could not show the state in the middle of a turn.
    const auto onDiskNow = [&] {
        return DefaultsStore(SettingsDomain::domain(), domain.folder()).stringValue(QStringLiteral("LMLeftColor"));
    };
    for (int i = 1; i <= 100; ++i) {
        // The last pass sets red to 100, which is 64 in hex, hence the #640000 looked for below.
        s.setPrimary(QColor(i, 0, 0));
        ASSERT_EQ(hexString(s.primary()), hexString(QColor(i, 0, 0)));  // readers see each value at once
    }
    EXPECT_NE(onDiskNow(), QStringLiteral("#640000"));  // a store of its own reads the file as it is
    // Counting lets the event-loop turn pass, so the hundred assignments reach the file here, as
    // one write holding the last value.
    EXPECT_EQ(domain.fileWrites(), 1);
    EXPECT_EQ(onDiskNow(), QStringLiteral("#640000"));
    // Nothing assigned since: nothing more is written.
    QCoreApplication::processEvents();
    EXPECT_EQ(domain.fileWrites(), 0);
}
