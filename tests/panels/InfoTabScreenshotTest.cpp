/*
 * Shows the info panel with as much in it as possible and saves one screenshot in the light
 * palette and one in the dark. Plain fields are laid over a parsed XMP packet, then facts and a
 * refused draft are added, so that sections, failure message and a cut value appear together. The
 * expectations before each grab make sure this state was really reached.
 */
#include "PanelFixture.h"

#include "panels/AddFieldCard.h"
#include "panels/ClippedTextLabel.h"
#include "panels/InfoTab.h"
#include "panels/MetadataRow.h"
#include "platform/codec/MetadataOps.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

class InfoTabScreenshots : public PanelFixture {};

// A structure cannot be edited: it shows as text, here long enough to be cut.
std::optional<ImageMetadata> withContactInfo(const std::optional<ImageMetadata> &base)
{
    const QByteArray packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\">"
        "<Iptc4xmpCore:CreatorContactInfo rdf:parseType=\"Resource\">"
        "<Iptc4xmpCore:CiAdrExtadr>Harbour Studio, Pier 4, the long shed by the water with the green door</Iptc4xmpCore:CiAdrExtadr>"
        "<Iptc4xmpCore:CiAdrCity>Saint-Malo</Iptc4xmpCore:CiAdrCity>"
        "<Iptc4xmpCore:CiEmailWork>studio@example.org</Iptc4xmpCore:CiEmailWork>"
        "<Iptc4xmpCore:CiUrlWork>https://example.org/a/very/long/address/of/the/studio/pages</Iptc4xmpCore:CiUrlWork>"
        "</Iptc4xmpCore:CreatorContactInfo></rdf:Description></rdf:RDF></x:xmpmeta>";
    std::optional<ImageMetadata> contact = ImageMetadata::fromXmpPacket(packet);
    EXPECT_TRUE(contact);
    std::optional<ImageMetadata> merged = contact;
    // The packet is the starting value and the plain fields are written over it one by one. The
    // other way round would mean writing the structure through a setter that takes one text for
    // one path.
    for (const MetadataItem &item : metadataItems(base))
        merged = setMetadataValue(item.value, item.path, merged);
    return merged;
}

TEST_F(InfoTabScreenshots, FactsThreeSectionsAFailedFormAndALongValue)
{
    std::optional<ImageMetadata> value;
    // The value starts empty and each call builds on the result of the one before.
    for (const auto &[path, text] : {std::pair{"dc:title", "Boats at dusk"}, {"dc:creator", "A. Painter"},
                                     {"tiff:Make", "Acme"}, {"tiff:Model", "Field 3"}, {"exif:GPSLatitude", "48.649"},
                                     {"exif:GPSLongitude", "-2.025"}})
        value = setMetadataValue(QString::fromUtf8(text), QString::fromLatin1(path), value);
    metadata->setValue(withContactInfo(value));
    metadata->setFacts({{QStringLiteral("Kind"), QStringLiteral("JPEG image")},
                        {QStringLiteral("Size"), QStringLiteral("4000 × 3000")},
                        {QStringLiteral("File"), QStringLiteral("2.4 MB")}});
    for (const bool dark : {false, true}) {
        // In place before the tab is built, so its widgets are created under the palette being
        // pictured.
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        auto *tab = new InfoTab(*metadata, *settings);
        showInWindow(tab, QSize(266, 900));
        tab->addMenu()->actions().last()->trigger();  // My Own Field…
        MetadataDraft draft = *metadata->draft();
        // A name that starts with a digit is refused, which is what makes the commit below fail
        // and the message appear.
        draft.name = QStringLiteral("1st");
        draft.value = QStringLiteral("value");
        metadata->setDraft(draft);
        tab->commitDraft();
        QCoreApplication::processEvents();
        ASSERT_TRUE(tab->addCard());
        EXPECT_TRUE(tab->addCard()->failureLabel()->isVisible());
        // Description, camera and location make three; the contact structure may add to them,
        // hence no exact count.
        EXPECT_GE(tab->sectionCards().size(), 3);
        MetadataRow *contact = tab->row(QStringLiteral("Iptc4xmpCore:CreatorContactInfo"));
        ASSERT_TRUE(contact);
        ASSERT_TRUE(contact->valueLabel());
        EXPECT_EQ(contact->valueLabel()->shownLines(), 4);
        WidgetGrab::saveScreenshots(*window, QStringLiteral("info-tab-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        window.reset();
        // The draft lives in the store and outlives the window, so it is cleared for the next
        // pass.
        metadata->setDraft(std::nullopt);
    }
}

} // namespace
