/*
 * Checks how MetadataStore turns a text edit or a direct apply into a new metadata value and a
 * named undo step. A test builds a StoreHarness, which joins a store to an undo manager and counts
 * beeps, then edits or strips and compares the resulting value, the step's name and the beep
 * count. Start values come from XMP text or from metadata helpers. The store holds its value as an
 * optional, so losing the last tag shows as no value at all.
 */
#include "FilesFixtures.h"

#include "files/MetadataStore.h"
#include "platform/codec/MetadataOps.h"

#include <gtest/gtest.h>


using namespace FilesFixtures;

namespace {

// The rdf:Description element is left open in the middle of its attributes, so the text passed in
// carries on from there and must close that element itself, either at once or after child
// elements.
std::optional<ImageMetadata> packet(const char *description)
{
    return ImageMetadata::fromXmpPacket(
        QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                   "<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
                   "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" ")
        + description + "</rdf:RDF></x:xmpmeta>");
}

// Two different placeholders keep a store without metadata apart from metadata that lacks
// dc:title, so a failed comparison shows which of the two occurred.
QString title(const MetadataStore &store)
{
    if (!store.value())
        return QStringLiteral("<none>");
    const auto tag = store.value()->tag(QStringLiteral("dc:title"));
    return tag ? metadataValueText(*tag) : QStringLiteral("<no title>");
}

// The undo manager is declared before the store and so is destroyed after it, which keeps the
// store's pointer good for as long as the store lives. The beep callback captures this, so a
// harness has to stay where it was built.
struct StoreHarness {
    UndoManager undo;
    MetadataStore store;
    int beeps = 0;
    StoreHarness(std::optional<ImageMetadata> value = std::nullopt) : store(std::move(value))
    {
        store.undoManager = &undo;
        store.beep = [this] { ++beeps; };
    }
    // Takes the route of a pending edit rather than calling apply, then closes the open undo step
    // so that the edit is finished before a test looks at the undo history.
    void type(const QString &path, const QString &text)
    {
        store.pendingEdit = MetadataStore::PendingEdit{path, text};
        store.commitPendingEdit();
        undo.closeOpenStep();
    }
};

} // namespace

TEST(MetadataStore, EditingKeepsTypedBlanksAndBlankTextRemoves)
{
    StoreHarness h;
    h.type(QStringLiteral("dc:title"), QStringLiteral("  Harbour at dusk "));
    EXPECT_EQ(title(h.store), QStringLiteral("  Harbour at dusk "));
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Edit Metadata"));
    EXPECT_FALSE(h.store.pendingEdit.has_value());

    // Spaces, a newline and a tab alone count as blank and ask for removal, whereas the blanks
    // around real text above were kept.
    h.type(QStringLiteral("dc:title"), QStringLiteral(" \n\t "));
    EXPECT_FALSE(h.store.value().has_value());  // the only tag is gone
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Remove Metadata"));

    // Blank text on no metadata at all still records the step.
    StoreHarness empty;
    empty.type(QStringLiteral("dc:title"), QString());
    EXPECT_FALSE(empty.store.value().has_value());
    EXPECT_TRUE(empty.undo.canUndo());
    EXPECT_EQ(empty.undo.undoActionName(), QStringLiteral("Remove Metadata"));
}

TEST(MetadataStore, ValueThatDoesNotFitBeepsAndDropsTheEdit)
{
    // Latitudes run from -90 to 90, so 37.775 serves as the start value and 95 is refused below.
    StoreHarness h(setMetadataValue(QStringLiteral("37.775"), QStringLiteral("exif:GPSLatitude"), std::nullopt));
    const auto before = h.store.value();
    int changed = 0;
    // Connected once the harness is built, so the counter sees only what the edit causes; a
    // refused edit must not signal a change.
    QObject::connect(&h.store, &MetadataStore::valueChanged, [&changed] { ++changed; });
    h.type(QStringLiteral("exif:GPSLatitude"), QStringLiteral("95"));
    EXPECT_EQ(h.beeps, 1);
    EXPECT_EQ(h.store.value(), before);
    EXPECT_FALSE(h.store.pendingEdit.has_value());
    EXPECT_FALSE(h.undo.canUndo());
    EXPECT_EQ(changed, 0);

    // Nothing pending: nothing happens.
    h.store.commitPendingEdit();
    EXPECT_FALSE(h.undo.canUndo());
    EXPECT_EQ(h.beeps, 1);
}

TEST(MetadataStore, TheFourStepsUndoAndRedo)
{
    const auto located = packet("exif:GPSLatitude=\"37,46.5N\" exif:GPSLatitudeRef=\"N\"/>");
    ASSERT_TRUE(located.has_value());
    // Checked first because the strip has to take this companion tag along with the latitude; had
    // the packet been read without it, the last step would prove less.
    ASSERT_TRUE(located->hasTag(QStringLiteral("exif:GPSLatitudeRef")));

    struct Step {
        const char *name;
        std::optional<ImageMetadata> start;
        std::function<void(StoreHarness &)> act;
        std::optional<ImageMetadata> after;
    };
    const auto titledHarbour = titled(QStringLiteral("Harbour"));
    const std::vector<Step> steps = {
        {"Edit Metadata", std::nullopt,
         [](StoreHarness &h) { h.type(QStringLiteral("dc:title"), QStringLiteral("Harbour")); }, titledHarbour},
        {"Remove Metadata", titledHarbour, [](StoreHarness &h) { h.type(QStringLiteral("dc:title"), QStringLiteral(" ")); },
         std::nullopt},
        {"Strip Metadata", titledHarbour,
         [](StoreHarness &h) { h.store.apply(std::nullopt, QStringLiteral("Strip Metadata")); h.undo.closeOpenStep(); },
         std::nullopt},
        {"Strip Location", located, [](StoreHarness &h) { h.store.stripLocation(); h.undo.closeOpenStep(); }, std::nullopt},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // A new harness starts with an empty undo history, so the step found on it can only come
        // from act.
        StoreHarness h(step.start);
        step.act(h);
        EXPECT_EQ(h.store.value(), step.after);
        ASSERT_TRUE(h.undo.canUndo());
        EXPECT_EQ(h.undo.undoActionName(), QString::fromLatin1(step.name));
        h.undo.undo();
        EXPECT_EQ(h.store.value(), step.start);  // both GPS tags come back after Strip Location
        ASSERT_TRUE(h.undo.canRedo());
        EXPECT_EQ(h.undo.redoActionName(), QString::fromLatin1(step.name));
        h.undo.redo();
        EXPECT_EQ(h.store.value(), step.after);
        EXPECT_EQ(h.undo.undoActionName(), QString::fromLatin1(step.name));
    }
}

TEST(MetadataStore, StripLocationWithoutPlacesRecordsNothing)
{
    StoreHarness h(titled(QStringLiteral("Harbour")));
    h.store.stripLocation();
    EXPECT_FALSE(h.undo.canUndo());
    EXPECT_EQ(h.beeps, 0);

    // A place name without any GPS tag is a location too; the title stays.
    StoreHarness city(packet("xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" photoshop:City=\"Oslo\">"
                             "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>"
                             "</rdf:Description>"));
    ASSERT_TRUE(city.store.value().has_value());
    city.store.stripLocation();
    ASSERT_TRUE(city.store.value().has_value());
    EXPECT_FALSE(city.store.value()->hasTag(QStringLiteral("photoshop:City")));
    EXPECT_EQ(title(city.store), QStringLiteral("Harbour"));
}

TEST(MetadataStore, WithoutAnUndoManagerOnlyTheValueChanges)
{
    MetadataStore store;
    int changed = 0;
    QObject::connect(&store, &MetadataStore::valueChanged, [&changed] { ++changed; });
    store.apply(titled(QStringLiteral("Harbour")), QStringLiteral("Edit Metadata"));
    EXPECT_EQ(store.value(), titled(QStringLiteral("Harbour")));
    EXPECT_EQ(changed, 1);

    // An undo manager that went away leaves the store working the same way.
    auto undo = std::make_unique<UndoManager>();
    store.undoManager = undo.get();
    // The manager is destroyed while the store was still set to use it, so the next apply has to
    // notice that it is gone instead of calling it.
    undo.reset();
    store.apply(std::nullopt, QStringLiteral("Strip Metadata"));
    EXPECT_FALSE(store.value().has_value());
}
