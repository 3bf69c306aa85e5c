// The Info tab on a real document: what is typed in a field is what the saved file holds.
#include "EditorFixture.h"

#include "documents/ImageDocument.h"
#include "files/MetadataStore.h"
#include "objects/ToolSettings.h"
#include "panels/AddFieldCard.h"
#include "panels/InfoTab.h"
#include "panels/MetadataRow.h"
#include "platform/codec/PictureType.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>

namespace {

class EditorInfoTab : public EditorFixture {};

// Types through real key events, leaves the last edit uncommitted, saves, and reads the result
// back with a separate program, so the check does not rest on this program's own reader.
TEST_F(EditorInfoTab, TypedTextIsStoredWhenTheDocumentSavesWithTheFieldStillBeingTypedIn)
{
    ToolSettings &settings = *ToolSettings::shared();
    const bool stripped = settings.stripOnSave();
    settings.setStripOnSave(false);
    const QString file = writeFile(QStringLiteral("harbour.jpg"), encoded(TestImages::filled(64, 48, Qt::blue), PictureType::jpeg()));
    ImageDocument *document = open(file, true);
    ASSERT_TRUE(document);
    MetadataStore &metadata = *document->metadata();

    auto tab = std::make_unique<InfoTab>(metadata, settings);
    tab->resize(266, 600);
    tab->show();
    tab->activateWindow();
    (void)QTest::qWaitForWindowActive(tab.get());
    // Relies on Title being the first item of the menu.
    tab->addMenu()->actions().first()->trigger();  // Title
    ASSERT_TRUE(tab->addCard());
    QLineEdit *value = tab->addCard()->valueField();
    value->setFocus();
    QTest::keyClicks(value, QStringLiteral("Old"));
    // Return commits "Old" and gives the tab its dc:title row. The second text replaces it without
    // a Return, so only the save can commit it.
    QTest::keyClick(value, Qt::Key_Return);
    MetadataRow *row = tab->row(QStringLiteral("dc:title"));
    ASSERT_TRUE(row);
    row->field()->setFocus();
    QCoreApplication::processEvents();
    row->field()->selectAll();
    QTest::keyClicks(row->field(), QStringLiteral("Boats at dusk"));
    // Without a pending edit the save would prove nothing.
    ASSERT_TRUE(metadata.pendingEdit);

    const QString saved = path(QStringLiteral("saved.jpg"));
    // The outer optional is empty until the callback runs; the inner one is empty when the save
    // succeeded.
    std::optional<std::optional<Error>> outcome;
    document->saveToURL(QUrl::fromLocalFile(saved), PictureType::jpeg(), SaveOperation::saveTo,
                        [&](const std::optional<Error> &error) { outcome = error; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10000));
    EXPECT_FALSE(*outcome);
    EXPECT_FALSE(metadata.pendingEdit) << "committed before the save";

    QProcess exiv2;
    // Lists the XMP keys and values; the exiv2 tool must be on the path.
    exiv2.start(QStringLiteral("exiv2"), {QStringLiteral("-PXkv"), saved});
    ASSERT_TRUE(exiv2.waitForFinished(10000));
    const QString listing = QString::fromUtf8(exiv2.readAllStandardOutput());
    EXPECT_TRUE(listing.contains(QStringLiteral("Xmp.dc.title"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Boats at dusk"))) << listing.toStdString();
    EXPECT_FALSE(listing.contains(QStringLiteral("Old")));

    // The tab was built on the document's metadata, so it goes while the document is still open.
    tab.reset();
    settings.setStripOnSave(stripped);
}

} // namespace
