// The export sheet over real editor windows: how it opens and ends, what it proposes, and that
// its estimate is exactly the file the save road then writes.
#include "EditorFixture.h"
#include "SheetInput.h"

#include "canvas/CanvasView.h"
#include "canvas/EditorWindow.h"
#include "controls/NumberField.h"
#include "documents/support/ScriptedPanels.h"
#include "export/ExportSheet.h"
#include "export/ExportSheetWindow.h"
#include "export/ExportState.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/StatusStrip.h"
#include "panels/Workbench.h"
#include "panels/smallviews/CoinButton.h"
#include "platform/ByteCountFormat.h"
#include "platform/Dispatch.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QUuid>

using namespace SheetInput;

namespace {

// The fixture opens real editor windows with the sheet installed. Its helpers press the strip's
// button, find the sheet among the page's children and wait for background work, so a test can
// follow an export from the click to the bytes on disk.
class ExportSheetInWindow : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        ExportSheet::install();
    }
    void TearDown() override
    {
        EditorFixture::TearDown();
        // Estimates run in the background and can outlast their sheet. The windows are taken down
        // first, and then the work still running is awaited, so that it does not reach into the
        // next test.
        ExportState::waitForRunningEstimates();
    }

    // The export sheet showing over the window; none without one.
    static ExportSheetWindow *exportSheetOf(const EditorWindowController *window)
    {
        // A sheet that has been closed stays a child until its deferred deletion, so visibility
        // decides whether it counts.
        for (ExportSheetWindow *sheet : window->window()->findChildren<ExportSheetWindow *>(Qt::FindDirectChildrenOnly))
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }
    static int sheetsOver(const EditorWindowController *window)
    {
        int count = 0;
        // Each visible sheet adds 1, since a bool converts to 0 or 1.
        for (ExportSheetWindow *sheet : window->window()->findChildren<ExportSheetWindow *>(Qt::FindDirectChildrenOnly))
            count += sheet->isVisible();
        return count;
    }
    // Export / Convert… as the status strip's coin gives it.
    static ExportSheetWindow *openSheet(EditorWindowController *window)
    {
        auto *strip = qobject_cast<StatusStrip *>(window->workbench()->statusStrip());
        EXPECT_TRUE(strip);
        // ASSERT macros need a function that returns void, so the failure is recorded by EXPECT
        // and the null pointer is returned by hand. Callers assert on the result.
        if (!strip)
            return nullptr;
        QTest::mouseClick(strip->exportButton(), Qt::LeftButton);
        ExportSheetWindow *sheet = exportSheetOf(window);
        EXPECT_TRUE(sheet);
        if (sheet) {
            // Key events are sent to the sheet next, so it has to be the active window first.
            EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        }
        return sheet;
    }
    // Waits for the export's background work and its answer on the main thread.
    static void finishExports()
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 60000));
        // The background work is done by now, but its answer still waits in the main thread's
        // queue.
        turn();
    }
    static QByteArray bytesOf(const QString &path)
    {
        // A file that cannot be opened gives empty bytes instead of failing here.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// XMP with a title, a description and a place.
std::optional<ImageMetadata> harbourMetadata()
{
    // Several fields are filled in, so keeping and stripping the metadata lead to different files
    // for the formats that store it.
    return ImageMetadata::fromXmpPacket(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" exif:GPSLatitude=\"54,20.5N\" exif:GPSLongitude=\"10,8.25E\">"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour at dusk</rdf:li></rdf:Alt></dc:title>"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Boats and a crane</rdf:li></rdf:Alt></dc:description>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>");
}

// Three layers (a gradient, a half-opaque box, a see-through one with a text object) of 320 × 240.
CanvasSnapshot threeLayersWithText()
{
    // The size equals that of the untitled document into which the estimate test installs this
    // snapshot.
    const int width = 320, height = 240;
    QImage base(width, height, QImage::Format_RGBA8888_Premultiplied);
    {
        // The inner block ends the painter before the image is copied into a layer.
        QPainter painter(&base);
        QLinearGradient gradient(0, 0, width, height);
        gradient.setColorAt(0, QColor(47, 111, 237));
        gradient.setColorAt(1, QColor(242, 140, 40));
        painter.fillRect(base.rect(), gradient);
    }
    QImage box(width, height, QImage::Format_RGBA8888_Premultiplied);
    box.fill(Qt::transparent);
    {
        QPainter painter(&box);
        painter.fillRect(40, 30, 120, 90, QColor(20, 160, 90, 140));
    }
    QImage clear(width, height, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has undefined pixels, so it has to be cleared explicitly to be see-through.
    clear.fill(Qt::transparent);
    MarkObject text;
    text.tool = Tool::text;
    text.a = QPointF(60, 180);
    text.text = QStringLiteral("Export me");
    text.left = QStringLiteral("#FFFFFF");

    CanvasSnapshot snapshot;
    snapshot.width = width;
    snapshot.height = height;
    Frame frame;
    frame.id = QUuid::createUuid();
    // The words exist as an object in the third layer's list and not as pixels, so the estimate
    // and the file must both draw the object as well as blend the layer images.
    frame.layers = {LayerSnapshot{QUuid::createUuid(), QStringLiteral("Base Layer"), true, 1, base, {}},
                    LayerSnapshot{QUuid::createUuid(), QStringLiteral("Box"), true, 0.8, box, {}},
                    LayerSnapshot{QUuid::createUuid(), QStringLiteral("Words"), true, 1, clear, {text}}};
    snapshot.frames = {frame};
    return snapshot;
}

} // namespace

TEST_F(ExportSheetInWindow, OpensOnceAsAWindowModalChildOfThePageAndEscapeExportsNothing)
{
    EditorWindowController *window = untitledShown(QSize(300, 200));
    ASSERT_TRUE(window);
    // The scripted panels are in place before the sheet opens, so any save panel created during
    // the test would be counted.
    ScriptedSavePanels panels;
    ExportSheetWindow *sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), window->window()) << "a child of the page";
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(EditorWindow::hasAttachedSheet(window->window()));
    EXPECT_EQ(sheet->state()->generation(), 1) << "opening makes the state's one request";

    // This goes through the workbench's action and not through the button, because the open sheet
    // blocks mouse input to its parent window.
    window->workbench()->actions().exportImage();  // a second Export / Convert…
    turn();
    EXPECT_EQ(sheetsOver(window), 1);

    QTest::keyClick(sheet, Qt::Key_Escape);
    // Deleting the sheet is left to the event loop, so one turn has to pass before the list of
    // children is empty.
    turn();
    EXPECT_EQ(sheetsOver(window), 0);
    EXPECT_TRUE(window->window()->findChildren<ExportSheetWindow *>().isEmpty()) << "and deleted";
    // An export opens its panel one turn after the sheet closes. The extra turn gives a wrongly
    // started one time to show up in the count.
    turn();
    EXPECT_EQ(panels.made, 0) << "nothing exported";
}

// Three sources cover the rule. A saved file in a flat format proposes its own type; a document
// without one falls back on its frame count.
TEST_F(ExportSheetInWindow, ItProposesTheDocumentsTypeElseGIFForSeveralFramesElsePNG)
{
    EditorWindowController *unsavedTwoFrames = pictureShown(TestImages::filled(30, 20, Qt::red));
    ASSERT_TRUE(unsavedTwoFrames);
    modelOf(unsavedTwoFrames).addFrame(true);
    EditorWindowController *jpeg = openShown(QStringLiteral("photo.jpg"), TestImages::filled(40, 30, Qt::gray),
                                             PictureType::jpeg());
    // The package is written from a fresh untitled document and opened again, so it is a saved
    // file with one frame. A layer package is not a type the sheet exports, so the proposal is PNG
    // and not the file's own type.
    const QString package = writeFile(QStringLiteral("one.kvp"), [&] {
        ImageDocument *source = untitled();
        return source->dataOfType(PictureType::layerPackage()).value_or(QByteArray());
    }());
    ImageDocument *packageDocument = open(package, true);
    EditorWindowController *onePackage = windowOf(packageDocument);
    ASSERT_TRUE(jpeg && onePackage);
    show(onePackage);

    // The setting is shared and read when a sheet opens, so it is switched on before the first
    // one.
    ToolSettings::shared()->setStripOnSave(true);
    const struct {
        const char *name;
        EditorWindowController *window;
        const char *type;
    } cases[] = {
        {"an unsaved two-frame picture", unsavedTwoFrames, "GIF"},
        {"a saved JPEG file", jpeg, "JPEG"},
        {"a saved one-frame package", onePackage, "PNG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Three windows are open at once. The one under test is brought to the front before its
        // button is clicked.
        c.window->frame()->activateWindow();
        ExportSheetWindow *sheet = openSheet(c.window);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->sheet()->typeMenu()->currentText(), QString::fromLatin1(c.type));
        EXPECT_EQ(sheet->state()->options().metadata, MetadataPolicy::strip) << "strip on save is on";
        sheet->sheet()->cancel();
        turn();
    }
}

TEST_F(ExportSheetInWindow, ReturnExportsThroughTheSavePanelOnceTheSheetHasGone)
{
    // Encoding HEIC depends on an encoder being available, and the source file here has to be one.
    if (!canEncodeHEIC())
        GTEST_SKIP() << "no HEVC encoder";
    EditorWindowController *window = openShown(QStringLiteral("photo.heic"), TestImages::filled(600, 400, QColor(90, 140, 60)),
                                               PictureType::heic());
    ASSERT_TRUE(window);
    // Title and edited mark are noted now, because writing a copy must leave both as they were.
    const QString title = window->frame()->windowTitle();
    const bool edited = window->imageDocument()->isDocumentEdited();
    // The target lies in a folder of its own, so the check on the proposed directory can tell the
    // document's folder from the chosen one.
    const QString written = path(QStringLiteral("out/photo.png"));
    QDir().mkpath(QFileInfo(written).absolutePath());

    ScriptedSavePanels panels;
    panels.answer(QUrl::fromLocalFile(written));
    bool sheetGoneWhenThePanelRan = false;
    // This runs while the panel is up. It looks for children of the window whether visible or not,
    // so a sheet that was hidden but not yet deleted would fail.
    panels.duringRun = [&](SavePanel *) {
        sheetGoneWhenThePanelRan = window->window()->findChildren<ExportSheetWindow *>().isEmpty()
                                   && !EditorWindow::hasAttachedSheet(window->window());
    };
    ExportSheetWindow *sheet = openSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->sheet()->typeMenu()->currentText(), QStringLiteral("HEIC"));
    choose(sheet->sheet()->typeMenu(), QStringLiteral("PNG"));
    typeInto(sheet->sheet()->widthField(), QStringLiteral("300"));
    // Return has two jobs here: it commits the 300, which makes 600 × 400 into 300 × 200, and then
    // it starts the export.
    QTest::keyClick(sheet->sheet()->widthField(), Qt::Key_Return);
    EXPECT_EQ(sheetsOver(window), 0);
    EXPECT_EQ(panels.made, 0) << "the panel waits for the next turn";
    turn();
    ASSERT_EQ(panels.runs.size(), 1);
    EXPECT_TRUE(sheetGoneWhenThePanelRan);
    // The name keeps the document's base name and takes the extension of the chosen type:
    // photo.heic becomes photo.png.
    EXPECT_EQ(panels.runs.first().name, QStringLiteral("photo.png"));
    EXPECT_EQ(panels.runs.first().directory, QFileInfo(window->imageDocument()->fileURL().toLocalFile()).absolutePath());
    finishExports();

    const Result<DecodedPicture> copy = decodePicture(bytesOf(written));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->frames.first().image.size(), QSize(300, 200)) << "the typed width, committed by Return";
    EXPECT_EQ(window->frame()->windowTitle(), title);
    EXPECT_EQ(window->imageDocument()->isDocumentEdited(), edited);
}

// Each round sets up the sheet, notes its estimate, exports through a scripted panel and compares
// the number with the size of the file on disk.
TEST_F(ExportSheetInWindow, TheEstimateIsTheSizeOfTheFileTheExportWrites)
{
    EditorWindowController *window = untitledShown(QSize(320, 240));
    ASSERT_TRUE(window);
    ImageDocument &document = *window->imageDocument();
    document.installCanvas(std::make_unique<CanvasModel>(threeLayersWithText()));
    document.metadata()->apply(harbourMetadata(), QStringLiteral("Edit Metadata"));
    turn();

    struct Case {
        QString type;
        bool smallerAndStripped;
    };
    QList<Case> cases;
    // HEIC is left out where it cannot be encoded, so the other formats are still tested.
    for (const QString &type : flatWritableTypes())
        if (type != PictureType::heic() || canEncodeHEIC())
            cases.append({type, false});
    // These two rounds change size and metadata as well, so an estimate that ignored either option
    // would miss the file's size. 300 of 320 wide gives a height of 225.
    cases.append({PictureType::png(), true});
    cases.append({PictureType::jpeg(), true});
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE((typeTitle(c.type) + (c.smallerAndStripped ? QStringLiteral(", 300 wide, stripped") : QString())).toStdString());
        ExportSheetWindow *sheet = openSheet(window);
        ASSERT_TRUE(sheet);
        ExportSheet &view = *sheet->sheet();
        choose(view.typeMenu(), typeTitle(c.type));
        if (c.smallerAndStripped) {
            choose(view.metadataMenu(), QStringLiteral("Strip everything"));
            typeInto(view.widthField(), QStringLiteral("300"));
            // The click moves the focus out of the width field, which commits the 300 before the
            // estimate is awaited.
            QTest::mouseClick(view.heightField(), Qt::LeftButton);
        }
        ExportState &state = *sheet->state();
        // The wait relies on each change clearing the earlier estimate. Otherwise it would return
        // at once with the number for the former options.
        ASSERT_TRUE(waitUntil([&] { return state.estimatedBytes().has_value(); }, 30000));
        const qint64 estimate = *state.estimatedBytes();
        EXPECT_EQ(view.footerText()->text(), QStringLiteral("About ") + formattedFileSize(estimate));
        // Estimate and options are copied out because the state goes away with the sheet. After
        // the export click and the turn, neither view nor state may be used.
        const ExportOptions chosen = state.options();

        const QString file = path(QStringLiteral("copy%1.%2").arg(++n).arg(fileExtensionForType(c.type)));
        ScriptedSavePanels panels;
        panels.answer(QUrl::fromLocalFile(file));
        QTest::mouseClick(view.exportButton(), Qt::LeftButton);
        turn();
        ASSERT_EQ(panels.runs.size(), 1);
        finishExports();
        EXPECT_EQ(QFileInfo(file).size(), estimate) << "the same encode of the same picture";

        const Result<DecodedPicture> copy = decodePicture(bytesOf(file));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->frames.first().image.width(), c.smallerAndStripped ? 300 : 320);
        // The plain rounds expect a policy other than strip, which holds while strip on save is
        // off, since a new sheet starts from that setting.
        EXPECT_EQ(chosen.metadata == MetadataPolicy::strip, c.smallerAndStripped);
    }
}

TEST_F(ExportSheetInWindow, SeeThroughAreasBecomeTheBackgroundMadeOpaque)
{
    // Left half opaque, right half see-through.
    QImage picture(160, 120, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        // The image is 160 wide, so the opaque half covers x from 0 to 79 and the see-through half
        // 80 to 159.
        painter.fillRect(0, 0, 80, 120, QColor(30, 30, 30));
    }
    EditorWindowController *window = pictureShown(picture);
    ASSERT_TRUE(window);
    const QColor background(200, 40, 60);
    const struct {
        QString type;
        bool keepTransparencyOff;
        // The largest difference allowed per colour channel. JPEG is lossy and may be off by 2,
        // while PNG and BMP have to give back the exact colour.
        int tolerance;
    } cases[] = {
        {PictureType::jpeg(), false, 2},
        {PictureType::png(), true, 0},
        {PictureType::bmp(), false, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(typeTitle(c.type).toStdString());
        ExportSheetWindow *sheet = openSheet(window);
        ASSERT_TRUE(sheet);
        choose(sheet->sheet()->typeMenu(), typeTitle(c.type));
        // PNG would otherwise keep the see-through half. JPEG and BMP fill it without being told,
        // as they show no such box.
        if (c.keepTransparencyOff) {
            clickBox(sheet->sheet()->keepTransparencyBox());
            ASSERT_FALSE(sheet->state()->options().transparent);
        }
        // Half its opacity, as only a caller of the state could give (the dialog gives opaque
        // colours): stored and drawn opaque.
        sheet->state()->setBackground(QColor(background.red(), background.green(), background.blue(), 128));
        // The comparison includes alpha: the state must have turned the 128 into 255 and left red,
        // green and blue alone.
        EXPECT_EQ(sheet->state()->options().background, background);

        const QString file = path(QStringLiteral("seethrough%1.%2").arg(++n).arg(fileExtensionForType(c.type)));
        ScriptedSavePanels panels;
        panels.answer(QUrl::fromLocalFile(file));
        QTest::keyClick(sheet, Qt::Key_Return);
        turn();
        finishExports();
        const Result<DecodedPicture> copy = decodePicture(bytesOf(file));
        ASSERT_TRUE(copy);
        const QImage &image = copy->frames.first().image;
        // Inside the see-through half, at least 16 pixels from any edge of it.
        for (const QPoint at : {QPoint(96, 16), QPoint(120, 60), QPoint(143, 103)}) {
            // The points keep their distance because JPEG works in blocks of up to 16 × 16 pixels,
            // and a block that contained an edge would blur it into its neighbours. The nearest is
            // x = 96, which is 16 from the border at 80; 143 and 103 are 16 from the last column,
            // 159, and the last row, 119.
            const QColor seen = TestImages::pixel(image, at.x(), at.y());
            EXPECT_NEAR(seen.red(), background.red(), c.tolerance) << at.x() << "," << at.y();
            EXPECT_NEAR(seen.green(), background.green(), c.tolerance);
            EXPECT_NEAR(seen.blue(), background.blue(), c.tolerance);
            EXPECT_EQ(seen.alpha(), 255);
        }
    }
}
