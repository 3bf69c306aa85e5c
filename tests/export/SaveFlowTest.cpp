// The Save flow and its questions, the panels and the fallback, and what is written.
#include "SaveFixture.h"

#include "export/SavePanelOptions.h"
#include "files/KVPFile.h"
#include "files/MetadataStore.h"
#include "files/PictureFile.h"
#include "model/CanvasModel.h"
#include "platform/ByteCountFormat.h"
#include "objects/ToolSettings.h"
#include "platform/UndoManager.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The key behind the overwrite question's check box. Tests about something else set it to true
// beforehand, so that a save in place goes on without that question and needs no scripted answer
// for it.
const QString neverAsk = QStringLiteral("LMNeverAskOverwrite");
const QString neverWarn = QStringLiteral("LMNeverWarnCombine");

// Runs the Save flow and returns what it reported. The callback writes to locals of this function,
// so the flow has to finish before saveDocument returns. The count catches a flow that reports
// twice or not at all; without it, a missing report would look like a declined save, as saved
// starts as false.
bool save(Document *document)
{
    bool saved = false;
    int calls = 0;
    document->saveDocument([&](bool ok) {
        saved = ok;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    return saved;
}

TEST_F(SaveFixture, APlainPictureAsksOnlyWhetherToOverwrite)
{
    ScriptedPrompter prompter;
    ImageDocument *document = openPicture(QStringLiteral("a.png"), TestImages::asymmetric(8, 6), PictureType::png());
    ASSERT_TRUE(document);
    // The resize gives the document an unsaved change and a new width, 8 to 4, that can be looked
    // for in the written file.
    document->canvas()->resizeImage(4, 3, true);
    prompter.choose(QStringLiteral("Overwrite"));
    EXPECT_TRUE(save(document));
    // The whole list is compared, so a question about layers or see-through areas would fail here
    // too.
    EXPECT_EQ(prompter.messages(), QStringList{"Overwrite “a.png”?"});
    const Alert &alert = prompter.alerts().first();
    EXPECT_EQ(alert.informativeText,
              "The file will be replaced with your changes. Save As… keeps it as it is and saves the changes as a new file.");
    EXPECT_EQ(alert.buttons, (QStringList{"Overwrite", "Save As…", "Cancel"}));
    EXPECT_EQ(alert.checkBox, "Don’t ask again (always overwrite)");
    EXPECT_FALSE(alert.window);  // application-modal
    EXPECT_FALSE(document->isDocumentEdited());
    // Decoded from the bytes on disk, so this checks the file and not the document's own state.
    EXPECT_EQ(decodePicture(bytesOf(path("a.png")))->frames.first().image.width(), 4);

    // The check box with "Overwrite" turns the question off.
    document->canvas()->resizeImage(2, 2, true);
    prompter.choose(QStringLiteral("Overwrite"), true);
    EXPECT_TRUE(save(document));
    EXPECT_TRUE(setting(neverAsk));
    // No answer is scripted for this third save. The alert count staying at 2 shows that the
    // stored setting was enough.
    document->canvas()->resizeImage(3, 3, true);
    EXPECT_TRUE(save(document));
    EXPECT_EQ(prompter.alerts().size(), 2);
}

// The Info tab's "Opened File" facts follow the file the document is now bound to: after Save
// and Save As those of the file written, as reopening it shows them; Save To leaves them.
TEST_F(SaveFixture, AfterASaveTheOpenedFileFactsAreThoseOfTheFileWritten)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    // The first step saves in place; with the overwrite question off, no answer has to be scripted
    // for it.
    saveSettings->setValue(neverAsk, PlistValue(true)).value();
    ImageDocument *document = openPicture(QStringLiteral("photo.jpg"), TestImages::asymmetric(400, 300), PictureType::jpeg());
    ASSERT_TRUE(document);
    // The expected facts come from decoding the file afresh. A file that cannot be decoded gives
    // an empty list, so the comparison fails with a readable message instead of reading a result
    // that is not there.
    auto factsOnReopening = [this](const QString &name) {
        const Result<DecodedPicture> reread = decodePicture(bytesOf(path(name)));
        return reread ? reread->facts : QList<PictureFact>();
    };
    // Looks in the document's current facts at each call, so the same lambda serves before and
    // after every step. A label that is missing gives an empty string.
    auto fact = [document](const QString &label) {
        for (const PictureFact &fact : document->metadata()->facts())
            if (fact.label == label)
                return fact.value;
        return QString();
    };
    ASSERT_EQ(fact(QStringLiteral("Stored size")), "400 × 300 px");

    struct Step {
        const char *name;
        std::function<bool()> save;
        const char *file;    // whose facts the document shows after the step
        const char *format;
        const char *storedSize;
    };
    // Runs Save To or Save As with the type picked in the options view while the panel is up. As
    // in save(), the result is a local captured by reference, so the flow has to end before this
    // returns.
    auto saveTo = [&](const QString &name, const QString &type, bool copy) {
        // The type is captured by value because the callback is kept in panels, which outlives
        // this call's parameters. ASSERT_TRUE in here leaves the callback, not the test.
        panels.duringRun = [type](SavePanel *panel) {
            auto *view = qobject_cast<SavePanelOptions *>(panel->accessoryView());
            ASSERT_TRUE(view);
            view->typeMenu()->setCurrentIndex(view->typeMenu()->findData(type));
        };
        panels.answer(QUrl::fromLocalFile(path(name)));
        bool saved = false;
        auto done = [&saved](bool ok) { saved = ok; };
        copy ? document->saveDocumentTo(done) : document->saveDocumentAs(done);
        return saved;
    };
    // The steps share one document and must run in this order. The crop is saved into photo.jpg as
    // 159 × 75. The turn makes the canvas 75 × 159, but Save To writes that to copy.png and leaves
    // the document bound to photo.jpg, so the facts still say 159 × 75. Save As then binds it to
    // turned.png, and the facts become 75 × 159.
    const Step steps[] = {
        {"Save after a crop", [&] {
             document->canvas()->crop(QStringLiteral("Crop"), QRectF(20, 30, 159, 75));
             return save(document);
         }, "photo.jpg", "JPEG", "159 × 75 px"},
        {"Save To a PNG copy after a turn", [&] {
             document->canvas()->rotateOrFlip(0, QStringLiteral("Rotate"));
             return saveTo(QStringLiteral("copy.png"), PictureType::png(), true);
         }, "photo.jpg", "JPEG", "159 × 75 px"},
        {"Save As PNG", [&] { return saveTo(QStringLiteral("turned.png"), PictureType::png(), false); },
         "turned.png", "PNG", "75 × 159 px"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.save());
        // Comparing with a fresh decoding covers the whole list of facts; the fixed values after
        // it catch the case where both sides are wrong in the same way.
        EXPECT_EQ(document->metadata()->facts(), factsOnReopening(QString::fromUtf8(step.file)));
        EXPECT_EQ(fact(QStringLiteral("Format")), QString::fromUtf8(step.format));
        EXPECT_EQ(fact(QStringLiteral("Stored size")), QString::fromUtf8(step.storedSize));
        EXPECT_EQ(fact(QStringLiteral("File size")), formattedFileSize(QFileInfo(path(QString::fromUtf8(step.file))).size()));
    }

    // The layer package has the facts of its own.
    addLayer(document);
    // The expected facts for a package are built from the file's size alone, so the picture
    // decoder used for the other steps is not needed. The package keeps both layers, so no loss
    // question has to be answered here.
    ASSERT_TRUE(saveTo(QStringLiteral("layers.kvp"), PictureType::layerPackage(), false));
    EXPECT_EQ(document->metadata()->facts(), PictureFile::packageFacts(QFileInfo(path("layers.kvp")).size()));
}

TEST_F(SaveFixture, TheOverwriteCheckBoxCountsOnlyWithOverwrite)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    ImageDocument *document = openPicture(QStringLiteral("a.png"), TestImages::asymmetric(8, 6), PictureType::png());
    ASSERT_TRUE(document);
    addLayer(document);
    // The box is ticked in all three answers: Cancel, Save As… and closing the alert without a
    // choice. They are used up in this order, one for each save below.
    prompter.choose(QStringLiteral("Cancel"), true).choose(QStringLiteral("Save As…"), true).dismiss(true);
    // Meant for the second save, whose Save As… opens the panel. Cancelling there makes that save
    // report false as well.
    panels.cancel();
    EXPECT_FALSE(save(document));
    EXPECT_FALSE(save(document));
    EXPECT_FALSE(save(document));
    EXPECT_EQ(panels.runs.size(), 1);
    // Asks contains() because setting() would also give false for a key stored as false; here
    // nothing at all may have been written.
    EXPECT_FALSE(saveSettings->contains(neverAsk));
}

TEST_F(SaveFixture, ALayerPackageNeverAsks)
{
    ScriptedPrompter prompter;
    // Two frames of three layers would be flattened in most other types. That no alert comes shows
    // that the package type, not the simplicity of the picture, keeps the save quiet.
    Result<QByteArray> package = KVPFile::write(layeredPicture(6, 4, 2, 3), std::nullopt);
    ASSERT_TRUE(package);
    ImageDocument *document = open(writeFile(QStringLiteral("a.kvp"), *package));
    ASSERT_TRUE(document);
    addLayer(document);
    EXPECT_TRUE(save(document));
    EXPECT_TRUE(prompter.alerts().isEmpty());
    Result<KVPFile::Contents> written = KVPFile::read(bytesOf(path("a.kvp")));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->snapshot.frames.size(), 2);
}

TEST_F(SaveFixture, ATwoLayerJPEGAsksAboutTheLayersOnceAccepted)
{
    ScriptedPrompter prompter;
    ImageDocument *document = openPicture(QStringLiteral("a.jpg"), TestImages::asymmetric(8, 6), PictureType::jpeg());
    ASSERT_TRUE(document);
    addLayer(document);
    // Answers are given in the order the questions come: first whether to overwrite, then whether
    // to combine the layers. Swapping them would offer each question a button it does not have.
    prompter.choose(QStringLiteral("Overwrite")).choose(QStringLiteral("Save as JPEG"));
    EXPECT_TRUE(save(document));
    ASSERT_EQ(prompter.messages(), (QStringList{"Overwrite “a.jpg”?", "Keep the layers and frames?"}));
    const Alert &loss = prompter.alerts().at(1);
    EXPECT_EQ(loss.informativeText,
              "Saving as JPEG will combine the layers into one picture. A Kolvane package keeps everything editable.");
    EXPECT_EQ(loss.buttons, (QStringList{"Save as Package…", "Save as JPEG", "Cancel"}));
    EXPECT_EQ(loss.checkBox, "Don’t show this again");
    // The accepted phrase stays on the document. The next save would lose the same thing and so
    // asks about overwriting alone, which takes the number of alerts from 2 to 3 instead of 4.
    EXPECT_EQ(document->acceptedLoss, "combine the layers into one picture");
    EXPECT_FALSE(document->isDocumentEdited());

    document->canvas()->resizeImage(4, 3, true);
    prompter.choose(QStringLiteral("Overwrite"));
    EXPECT_TRUE(save(document));
    EXPECT_EQ(prompter.alerts().size(), 3);
    EXPECT_EQ(prompter.alerts().last().message, "Overwrite “a.jpg”?");
}

TEST_F(SaveFixture, TheLossCheckBoxIsStoredOnlyWithSaving)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    ImageDocument *document = openPicture(QStringLiteral("a.jpg"), TestImages::asymmetric(8, 6), PictureType::jpeg());
    ASSERT_TRUE(document);
    addLayer(document);
    // Without the overwrite question, the loss question is the first alert of each save below, and
    // the scripted answers line up with it.
    saveSettings->setValue(neverAsk, PlistValue(true)).value();
    // Both answers tick the box but neither saves as JPEG, so the tick must be dropped. The second
    // one also needs the panel, which is cancelled.
    prompter.choose(QStringLiteral("Cancel"), true).choose(QStringLiteral("Save as Package…"), true);
    panels.cancel();
    EXPECT_FALSE(save(document));
    EXPECT_FALSE(save(document));
    EXPECT_FALSE(saveSettings->contains(neverWarn));
    // "Save as Package…" went to the panel preselected to the package.
    ASSERT_EQ(panels.runs.size(), 1);
    EXPECT_EQ(panels.runs.first().allowedTypes, QStringList{PictureType::layerPackage()});
    EXPECT_EQ(panels.runs.first().name, "a.kvp");
    // The preselection is meant for a single panel. It is empty again even though that panel was
    // cancelled, so a later Save As is not pulled towards the package.
    EXPECT_FALSE(document->fileTypeForNextPanel);

    // Neither of the earlier attempts accepted the loss, so the question comes a third time. Now
    // the tick goes together with saving and is stored.
    prompter.choose(QStringLiteral("Save as JPEG"), true);
    EXPECT_TRUE(save(document));
    EXPECT_TRUE(setting(neverWarn));
}

TEST_F(SaveFixture, LossPhrasesNameWhatIsLost)
{
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    // The parts of a phrase come in a fixed order, layers, frames, further pages, joined by "and".
    // The type decides about frames: GIF and PNG keep both frames here, while JPEG, TIFF and BMP
    // keep the current one. No phrase at all, rather than an empty one, means that nothing is
    // lost. The layer package has none even with layers, frames and skipped pages together.
    const struct {
        int frames;
        int layers;
        qint64 skipped;
        QString type;
        std::optional<QString> phrase;
    } cases[] = {
        {2, 2, 0, PictureType::jpeg(), "combine the layers into one picture and keep only the current frame"},
        {2, 2, 0, PictureType::gif(), "combine the layers into one picture"},
        {2, 1, 0, PictureType::png(), std::nullopt},
        {2, 1, 0, PictureType::tiff(), "keep only the current frame"},
        {1, 1, 1, PictureType::png(), "drop 1 further page of the original file"},
        {1, 1, 3, PictureType::png(), "drop 3 further pages of the original file"},
        {2, 2, 2, PictureType::bmp(),
         "combine the layers into one picture and keep only the current frame and drop 2 further pages of the original file"},
        {2, 2, 2, PictureType::layerPackage(), std::nullopt},
        {1, 1, 0, PictureType::jpeg(), std::nullopt},
    };
    for (const auto &c : cases) {
        installPicture(document, layeredPicture(4, 4, c.frames, c.layers));
        // Set in every pass, as the one document is used for all rows and a count from an earlier
        // row would otherwise add a part to the next phrase.
        document->skippedPages = c.skipped;
        EXPECT_EQ(document->lossDescription(c.type), c.phrase) << c.frames << " " << c.layers << " " << c.type.toStdString();
    }
}

// The see-through question comes before the overwrite question, because its PNG answer leads to a
// new file and leaves nothing to overwrite.
TEST_F(SaveFixture, SeeThroughAreasAreAskedAboutBeforeOverwriting)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    ImageDocument *document = openPicture(QStringLiteral("a.jpg"), TestImages::asymmetric(8, 6), PictureType::jpeg());
    ASSERT_TRUE(document);
    // Erase a corner: see-through pixels in a JPEG document.
    document->canvas()->resizeCanvas(10, 6, CanvasAnchor::bottomLeft, std::nullopt);
    // Agreeing to JPEG only moves the flow on to the overwrite question; Cancel there still ends
    // the save without success.
    prompter.choose(QStringLiteral("Save as JPEG")).choose(QStringLiteral("Cancel"));
    EXPECT_FALSE(save(document));
    ASSERT_EQ(prompter.messages(), (QStringList{"Keep the see-through areas?", "Overwrite “a.jpg”?"}));
    const Alert &alert = prompter.alerts().first();
    EXPECT_EQ(alert.informativeText, "JPEG has no transparency: saving “a.jpg” as JPEG turns the see-through areas "
                                     "white. PNG keeps them, in a new file beside the original.");
    EXPECT_EQ(alert.buttons, (QStringList{"Save as PNG…", "Save as JPEG", "Cancel"}));

    // The save before was cancelled, so its "Save as JPEG" was not remembered and the question is
    // asked again.
    prompter.choose(QStringLiteral("Save as PNG…"));
    panels.cancel();
    EXPECT_FALSE(save(document));
    ASSERT_EQ(panels.runs.size(), 1);
    EXPECT_EQ(panels.runs.first().allowedTypes, QStringList{PictureType::png()});
    // The proposed name keeps the base "a" and takes the extension of the preselected type.
    EXPECT_EQ(panels.runs.first().name, "a.png");
    EXPECT_TRUE(panels.runs.first().hadAccessory);

    // Without keep-transparency the question is not asked.
    document->keepTransparency = false;
    // One answer is enough now: with keepTransparency off, the overwrite question is the first one
    // to come.
    prompter.choose(QStringLiteral("Cancel"));
    EXPECT_FALSE(save(document));
    EXPECT_EQ(prompter.alerts().last().message, "Overwrite “a.jpg”?");
}

TEST_F(SaveFixture, ATypeWeCannotWriteGoesStraightToThePanel)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    // PNG bytes under a .webp name. The file type checked below follows the name, so the test has
    // a WebP document without having to encode one.
    ImageDocument *document = openPicture(QStringLiteral("a.webp"), TestImages::asymmetric(8, 6), PictureType::png());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileType(), PictureType::webp());
    addLayer(document);
    // The added layer makes the package the type offered in the panel, so nothing is combined and
    // no loss question follows. The target's name fits that type.
    panels.answer(QUrl::fromLocalFile(path("a.kvp")));
    EXPECT_TRUE(save(document));
    EXPECT_TRUE(prompter.alerts().isEmpty());
    ASSERT_EQ(panels.runs.size(), 1);
    EXPECT_EQ(panels.runs.first().allowedTypes, QStringList{PictureType::layerPackage()});
    // The save through the panel binds the document to the new file and its type, so a further
    // save no longer meets the type that cannot be written.
    EXPECT_EQ(document->fileType(), PictureType::layerPackage());
    EXPECT_TRUE(KVPFile::read(bytesOf(path("a.kvp"))));
}

TEST_F(SaveFixture, AFileInAPhotoLibraryIsAskedAboutAsPhotos)
{
    ScriptedPrompter prompter;
    // A plain folder with this name is enough for the document to count as being in a photo
    // library. It has to exist before openPicture writes the file into it.
    QDir().mkpath(path("Pictures.photoslibrary/originals"));
    ImageDocument *document =
        openPicture(QStringLiteral("Pictures.photoslibrary/originals/b.jpg"), TestImages::asymmetric(8, 6), PictureType::jpeg());
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isInPhotosLibrary());
    addLayer(document);
    prompter.choose(QStringLiteral("Save to Photos"));
    EXPECT_TRUE(save(document));
    // One question stands in for two. The overwrite question does not appear, and the loss of the
    // layers is told at the end of this question's text, with the same phrase that lossDescription
    // gives.
    ASSERT_EQ(prompter.messages(), QStringList{"Save the changes back to Photos?"});
    EXPECT_EQ(prompter.alerts().first().informativeText,
              "Photos replaces its copy of “b.jpg” with your changes. In the Photos Library window, Revert to Original "
              "brings the old one back. Save As… saves a separate file instead.\n\nPhotos takes one flat picture, so "
              "saving will combine the layers into one picture.");
    EXPECT_EQ(prompter.alerts().first().buttons, (QStringList{"Save to Photos", "Save As…", "Cancel"}));
}

TEST_F(SaveFixture, APhotoSavesToAFileOnceSavedAsOne)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    // The photo is loaded from a PictureFile built by hand, with a URL made from a PhotoRef, so no
    // photo library has to be there. The document's photo member is then what sends Save to the
    // Photos question.
    PictureFile photo;
    photo.url = PhotoRef{QStringLiteral("A1"), QStringLiteral("all")}.url();
    photo.type = PictureType::jpeg();
    photo.title = QStringLiteral("Beach");
    photo.snapshot = layeredPicture(6, 4, 1, 1);
    document->load(photo);
    ASSERT_TRUE(document->photo);
    document->canvas()->resizeImage(3, 2, true);

    // Cancel in the Photos question saves nothing; Save As… there goes to the panel.
    prompter.choose(QStringLiteral("Cancel"));
    EXPECT_FALSE(save(document));
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(document->photo);

    panels.answer(QUrl::fromLocalFile(path("Beach.png")));
    prompter.choose(QStringLiteral("Save As…"));
    EXPECT_TRUE(save(document));
    // The same question twice: once cancelled, once answered with Save As…. A cancelled save
    // leaves the document tied to the photo, so the second attempt starts from the same place.
    EXPECT_EQ(prompter.messages(), (QStringList{"Save the changes to Photos?", "Save the changes to Photos?"}));
    EXPECT_EQ(panels.runs.size(), 1);
    // Save As cuts the tie to the photo and binds the document to the file. That is why the next
    // save below asks about overwriting and not about Photos.
    EXPECT_FALSE(document->photo);
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(path("Beach.png")));

    document->canvas()->resizeImage(2, 2, true);
    prompter.choose(QStringLiteral("Overwrite"));
    EXPECT_TRUE(save(document));
    EXPECT_EQ(decodePicture(bytesOf(path("Beach.png")))->frames.first().image.width(), 2);
}

TEST_F(SaveFixture, SaveAsAndSaveToAskBeforeCombiningAfterThePanel)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    installPicture(document, layeredPicture(6, 4, 1, 2));
    // The user picks PNG in the options view.
    panels.duringRun = [](SavePanel *panel) {
        auto *view = qobject_cast<SavePanelOptions *>(panel->accessoryView());
        ASSERT_TRUE(view);
        view->typeMenu()->setCurrentIndex(view->typeMenu()->findData(PictureType::png()));
    };
    const QString target = path("combined.png");

    panels.answer(QUrl::fromLocalFile(target));
    prompter.choose(QStringLiteral("Cancel"));
    // Starts as true, so that the false below can only come from the callback.
    bool saved = true;
    document->saveDocumentAs([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    ASSERT_EQ(prompter.messages(), QStringList{"Combine the layers?"});
    EXPECT_EQ(prompter.alerts().first().informativeText,
              "Saving as PNG will combine the layers into one picture. They stay in this window until you close it; File "
              "▸ Save Layer Package (.kvp) keeps them in a file.");
    EXPECT_EQ(prompter.alerts().first().buttons, (QStringList{"Save as PNG", "Cancel"}));
    // The question is asked after the panel but before anything is written, so declining it must
    // leave no file at the chosen path.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(document->panelType, PictureType::png());  // the choice outlives the declined save

    panels.answer(QUrl::fromLocalFile(path("copy.png")));
    prompter.choose(QStringLiteral("Save as PNG"));
    document->saveDocumentTo([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    // A copy leaves the document as it was: it is still untitled, and agreeing to the loss counted
    // for the copy alone. The Save As below therefore asks once more.
    EXPECT_FALSE(document->acceptedLoss);
    EXPECT_TRUE(document->fileURL().isEmpty());

    panels.answer(QUrl::fromLocalFile(target));
    prompter.choose(QStringLiteral("Save as PNG"));
    document->saveDocumentAs([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    // Save As, in contrast, binds the document to the flat file and keeps the accepted phrase with
    // it, so that later saves to that file can go without the question.
    EXPECT_EQ(document->acceptedLoss, "combine the layers into one picture");
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(target));
    // One alert for each run: the declined Save As, the Save To and the accepted Save As.
    EXPECT_EQ(prompter.alerts().size(), 3);
}

TEST_F(SaveFixture, AnUntitledDocumentsFirstSaveGetsNoCombineQuestion)
{
    ScriptedPrompter prompter;
    ScriptedSavePanels panels;
    ImageDocument *document = untitled();
    ASSERT_TRUE(document);
    installPicture(document, layeredPicture(6, 4, 1, 2));
    // A different folder from the one SetUp gives as the last panel folder. The directory check
    // below can thus tell that the document's own saveFolder comes first.
    const QString chosenFolder = TestImages::freshFolder(QStringLiteral("save-folder"));
    document->saveFolder = QUrl::fromLocalFile(chosenFolder);
    panels.answer(QUrl::fromLocalFile(path("first.kvp")));
    EXPECT_TRUE(save(document));
    // The picture has two layers, but the first save offers the package, which keeps them, so
    // there is nothing to ask.
    EXPECT_TRUE(prompter.alerts().isEmpty());
    ASSERT_EQ(panels.runs.size(), 1);
    EXPECT_EQ(panels.runs.first().name, "Untitled.kvp");
    EXPECT_EQ(panels.runs.first().directory, chosenFolder);
    EXPECT_TRUE(panels.runs.first().hadAccessory);
}

TEST_F(SaveFixture, SeeThroughIsWorkedOutAgainOnceThePictureChanges)
{
    ImageDocument *document = openPicture(QStringLiteral("a.jpg"), TestImages::asymmetric(8, 6), PictureType::jpeg());
    ASSERT_TRUE(document);
    // Asked before the edit on purpose. If the answer were kept from here, it would be wrong after
    // the resize; if it were kept from the resize, it would be wrong after the undo.
    EXPECT_FALSE(document->hasTransparency());
    // The canvas grows from 8 to 10 wide without a fill colour, which leaves two see-through
    // columns to the right of the picture.
    document->canvas()->resizeCanvas(10, 6, CanvasAnchor::bottomLeft, std::nullopt);
    EXPECT_TRUE(document->hasTransparency());
    document->undoManager()->undo();
    EXPECT_FALSE(document->hasTransparency());
}

TEST_F(SaveFixture, TheDefaultTypeFollowsThePicture)
{
    ImageDocument *threeLayers = untitled();
    ASSERT_TRUE(threeLayers);
    // One document takes three pictures in turn. Several layers lead to the package, several
    // frames of one layer to GIF, and a single flat picture to PNG.
    installPicture(threeLayers, layeredPicture(4, 4, 1, 3));
    EXPECT_EQ(threeLayers->defaultSaveType(), PictureType::layerPackage());
    installPicture(threeLayers, layeredPicture(4, 4, 2, 1));
    EXPECT_EQ(threeLayers->defaultSaveType(), PictureType::gif());
    installPicture(threeLayers, layeredPicture(4, 4, 1, 1));
    EXPECT_EQ(threeLayers->defaultSaveType(), PictureType::png());
    // A type set for the next panel goes before what the picture suggests: the same flat picture
    // that gave PNG now gives TIFF.
    threeLayers->fileTypeForNextPanel = PictureType::tiff();
    EXPECT_EQ(threeLayers->defaultSaveType(), PictureType::tiff());

    ImageDocument *jpeg = openPicture(QStringLiteral("a.jpg"), TestImages::asymmetric(8, 6), PictureType::jpeg());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->defaultSaveType(), PictureType::jpeg());
    // A JPEG document keeps its own type until it has see-through areas, which JPEG cannot store;
    // then PNG is offered. Turning keepTransparency off gives up those areas and brings JPEG back.
    jpeg->canvas()->resizeCanvas(10, 6, CanvasAnchor::bottomLeft, std::nullopt);
    EXPECT_EQ(jpeg->defaultSaveType(), PictureType::png());
    jpeg->keepTransparency = false;
    EXPECT_EQ(jpeg->defaultSaveType(), PictureType::jpeg());
}

TEST_F(SaveFixture, WithoutASavePanelTheDesktopFallbackSaves)
{
    // An empty maker takes the place of the real one while this guard lives, so no save panel can
    // be made and the flow has to use its fallback.
    PanelMakerGuard none(QStringLiteral("NSSavePanel"), QStringLiteral("savePanel"), {});
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QDir(desktop).removeRecursively();
    QDir().mkpath(desktop);
    ScriptedPrompter prompter;

    ImageDocument *layered = untitled();
    ASSERT_TRUE(layered);
    installPicture(layered, layeredPicture(6, 4, 1, 2));
    prompter.choose(QStringLiteral("Save to Desktop"));
    EXPECT_TRUE(save(layered));
    EXPECT_EQ(prompter.messages(), QStringList{"The system could not show the window for saving files."});
    EXPECT_EQ(layered->fileURL(), QUrl::fromLocalFile(desktop + "/Untitled.kvp"));
    EXPECT_TRUE(KVPFile::read(bytesOf(desktop + "/Untitled.kvp")));

    // An empty file takes the name the flat picture would get. The fallback must not replace it,
    // so it moves on to "Untitled 2.png".
    QFile taken(desktop + "/Untitled.png");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    ImageDocument *flat = untitled();
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->displayName(), "Untitled");  // the saved one gave its name back
    flat->canvas()->resizeImage(5, 5, true);
    prompter.choose(QStringLiteral("Save to Desktop"));
    bool saved = false;
    flat->saveDocumentAs([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(flat->fileURL(), QUrl::fromLocalFile(desktop + "/Untitled 2.png"));

    ImageDocument *third = untitled();
    prompter.choose(QStringLiteral("Cancel"));
    // Set back to true after the save before, so that the false below has to come from this call.
    saved = true;
    third->saveDocumentAs([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(third->fileURL().isEmpty());
}

TEST_F(SaveFixture, AFailedEncodingKeepsTheOldFile)
{
    ScriptedPrompter prompter;
    Result<QByteArray> package = KVPFile::write(layeredPicture(6, 4, 1, 2), std::nullopt);
    ASSERT_TRUE(package);
    const QString file = writeFile(QStringLiteral("wide.kvp"), *package);
    ImageDocument *document = open(file);
    ASSERT_TRUE(document);
    // The canvas accepts this width, which the next line makes sure of, but the package cannot be
    // written at it. The failure therefore comes in the save, not in the edit.
    document->canvas()->resizeCanvas(30001, 1, CanvasAnchor::bottomLeft, std::nullopt);
    ASSERT_EQ(document->canvas()->width, 30001);
    // Chosen by position, as the test does not care about the wording. A package is overwritten
    // without asking, so the one alert is the report of the failure.
    prompter.answer(0);
    EXPECT_FALSE(save(document));
    EXPECT_EQ(prompter.alerts().size(), 1);
    // The old bytes must be there unchanged, which means that encoding has to succeed before the
    // file on disk is touched.
    EXPECT_EQ(bytesOf(file), *package);
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(SaveFixture, TheFloatingSelectionIsWrittenAndNoLongerFloats)
{
    ScriptedPrompter prompter;
    saveSettings->setValue(neverAsk, PlistValue(true)).value();
    ImageDocument *document = openPicture(QStringLiteral("a.png"), TestImages::filled(8, 8, Qt::white), PictureType::png());
    ASSERT_TRUE(document);
    // Noted before the save. Putting the floating pixels into the layer changes the layers, and
    // the higher number afterwards shows that this was announced.
    const int revision = document->canvas()->layersRevision();
    document->canvas()->floating =
        FloatingSelection{TestImages::filled(2, 2, Qt::blue), QRectF(0, 0, 2, 2), {}, false, {}};
    // Compared after the save: settling the selection is part of saving, so it must not make undo
    // available where it was not before.
    const bool couldUndo = document->undoManager()->canUndo();
    EXPECT_TRUE(save(document));
    EXPECT_FALSE(document->canvas()->floating);
    EXPECT_GT(document->canvas()->layersRevision(), revision);
    EXPECT_EQ(document->undoManager()->canUndo(), couldUndo);
    const QImage written = decodePicture(bytesOf(path("a.png")))->frames.first().image;
    // Canvas y points up: the floating square at the origin is the bottom-left corner.
    EXPECT_EQ(TestImages::pixel(written, 0, 7), QColor(Qt::blue));
    // The opposite corner, top right, lies outside the 2 × 2 square and keeps the white of the
    // picture.
    EXPECT_EQ(TestImages::pixel(written, 7, 0), QColor(Qt::white));
}

TEST_F(SaveFixture, StripOnSaveLeavesNoMetadataInTheFile)
{
    ScriptedPrompter prompter;
    saveSettings->setValue(neverAsk, PlistValue(true)).value();
    ImageDocument *document = openPicture(QStringLiteral("a.jpg"), TestImages::asymmetric(8, 6), PictureType::jpeg());
    ASSERT_TRUE(document);
    document->metadata()->apply(setMetadataValue(QStringLiteral("Holiday"), QStringLiteral("dc:title"), std::nullopt),
                                QStringLiteral("Edit Metadata"));
    ToolSettings *settings = ToolSettings::shared();
    const bool before = settings->stripOnSave();
    // The pass without stripping comes first and shows that the title does reach the file. Without
    // it, a title that was never written would make the stripping pass succeed for the wrong
    // reason.
    for (const bool strip : {false, true}) {
        settings->setStripOnSave(strip);
        document->canvas()->resizeImage(8, 6, true);
        EXPECT_TRUE(save(document));
        QProcess exiv2;
        // Uses the exiv2 command line tool, so it must be installed. -pa lists the Exif, IPTC and
        // XMP entries of the file.
        exiv2.start(QStringLiteral("exiv2"), {QStringLiteral("-pa"), path("a.jpg")});
        ASSERT_TRUE(exiv2.waitForFinished());
        const QByteArray listed = exiv2.readAllStandardOutput();
        EXPECT_EQ(listed.contains("Holiday"), !strip) << listed.toStdString();
        if (strip) {
            // No output at all means that no entry of those kinds is left, which says more than
            // that the title is gone.
            EXPECT_TRUE(listed.trimmed().isEmpty()) << listed.toStdString();
        }
    }
    // These settings are shared beyond this test, so the earlier value goes back.
    settings->setStripOnSave(before);
}

TEST_F(SaveFixture, ACameraJpegKeepsItsExifAndTheTypedDateThroughASave)
{
    ScriptedPrompter prompter;
    saveSettings->setValue(neverAsk, PlistValue(true)).value();
    // A camera's facts in EXIF, turned a quarter, and the XMP copy of the date a photo manager
    // adds beside them.
    const QString file = writeFile(QStringLiteral("camera.jpg"), encoded(TestImages::asymmetric(8, 6), PictureType::jpeg()));
    QProcess made;
    // The # after Orientation makes exiftool take 6 as the stored number. It stands for a quarter
    // turn, so the 8 × 6 pixels are shown as 6 × 8. Without -overwrite_original the tool would
    // leave a backup copy beside the file.
    made.start(QStringLiteral("exiftool"),
               {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-EXIF:Make=Canon"),
                QStringLiteral("-EXIF:Model=EOS 5D"), QStringLiteral("-EXIF:Artist=Ann Lee"),
                QStringLiteral("-EXIF:DateTimeOriginal=2020:05:06 07:08:09"), QStringLiteral("-EXIF:Orientation#=6"),
                QStringLiteral("-XMP-exif:DateTimeOriginal=2020:05:06 07:08:09"), file});
    ASSERT_TRUE(made.waitForFinished());
    ASSERT_EQ(made.exitCode(), 0) << made.readAllStandardError().toStdString();
    ImageDocument *document = open(file);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->canvas()->width, 6);  // opened upright

    // Typed into the Info tab's "Date Taken" and still pending when the document saves.
    document->metadata()->pendingEdit = MetadataStore::PendingEdit{QStringLiteral("photoshop:DateCreated"),
                                                                   QStringLiteral("2026-12-10T14:30:00")};
    document->canvas()->resizeImage(3, 4, true);
    // The typed date is still pending at this point, so the save has to take it in before it
    // writes the metadata.
    EXPECT_TRUE(save(document));

    QProcess exiftool;
    // -G puts the group before each entry, -s prints tag names instead of descriptions, -n leaves
    // values unconverted, and -a lists tags that occur twice. The expression below relies on this
    // form.
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-G"), QStringLiteral("-s"), QStringLiteral("-n"), QStringLiteral("-a"), file});
    ASSERT_TRUE(exiftool.waitForFinished());
    const QString listed = QString::fromUtf8(exiftool.readAllStandardOutput());
    // Splits "EXIF:Make" at the colon and looks for a line such as "[EXIF] Make : Canon". The
    // multiline option lets ^ and $ match at each line of the listing. A tag that is not there
    // gives "none", which is how the table asks for a missing one.
    auto value = [&](const QString &groupAndTag) -> QString {
        const QRegularExpression line(QStringLiteral("^\\[%1\\]\\s+%2\\s+: (.*)$")
                                          .arg(groupAndTag.section(u':', 0, 0), groupAndTag.section(u':', 1)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(listed);
        return match.hasMatch() ? match.captured(1) : QStringLiteral("none");
    };
    // The one typed date must replace the camera's 2020 date in EXIF and in its XMP copy, and also
    // stand in XMP DateCreated, where it was typed. The other camera facts stay. Orientation must
    // be gone, because the pixels are written upright and a remaining 6 would turn them again. The
    // width of 3 shows that the resized picture was saved.
    const std::pair<const char *, const char *> expected[] = {
        {"EXIF:Make", "Canon"}, {"EXIF:Model", "EOS 5D"}, {"EXIF:Artist", "Ann Lee"},
        {"EXIF:DateTimeOriginal", "2026:12:10 14:30:00"}, {"XMP:DateCreated", "2026:12:10 14:30:00"},
        {"XMP:DateTimeOriginal", "2026:12:10 14:30:00"}, {"EXIF:Orientation", "none"}, {"File:ImageWidth", "3"},
    };
    for (const auto &[tag, written] : expected)
        EXPECT_EQ(value(QString::fromLatin1(tag)), QString::fromUtf8(written)) << tag << "\n" << listed.toStdString();
}

} // namespace
