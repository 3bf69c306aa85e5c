// What the window does for the document and the view tree: the export proposal, fitting,
// adjusting, the last-opened memory and the panel state carried between windows.
#include "EditorFixture.h"

#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "model/FloatingSelection.h"
#include "objects/ToolSettings.h"
#include "panels/LastOpened.h"
#include "panels/Workbench.h"
#include "platform/DefaultsStore.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "support/TestImages.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTest>

namespace {

// The tests drive a real window through its workbench actions, then read the outcome from its
// status, its canvas view or its document. The two helpers cover the export cases: one catches the
// options handed to the export hook, the other writes an animated file to open.
class EditorWindowCommands : public EditorFixture {
protected:
    // The options the export command proposes for the window, none when it proposes nothing.
    static std::optional<ExportOptions> proposal(EditorWindowController *window)
    {
        // The hook is static and holds a reference to this local, so it has to be replaced by an
        // empty one before the return; a later export would otherwise write to a dead variable.
        // When the command stops before reaching the hook, the optional stays empty, and that is
        // how a refused export is told apart.
        std::optional<ExportOptions> seen;
        EditorWindowController::setExportHook([&](EditorWindowController &, const ExportOptions &options) { seen = options; });
        window->workbench()->actions().exportImage();
        EditorWindowController::setExportHook({});
        return seen;
    }
    QString twoFrameGif()
    {
        Result<QByteArray> bytes = encodePicture({TimedImage{TestImages::filled(30, 20, Qt::red), 0.1},
                                                  TimedImage{TestImages::filled(30, 20, Qt::blue), 0.1}},
                                                 0, PictureType::gif(), std::nullopt, 0.9);
        // A failed encoding gives an empty file instead of stopping here, so it is left to the
        // calling test to check the document it opens.
        return writeFile(QStringLiteral("two.gif"), bytes.value_or(QByteArray()));
    }
};

TEST_F(EditorWindowCommands, ExportProposesTheDocumentsOwnTypeElseGIFForSeveralFramesElsePNG)
{
    // The static nextImage has to be set before untitled() makes the document. The added second
    // frame then makes this the unsaved case with several frames, which has no file type of its
    // own to propose.
    ImageDocument::nextImage = TestImages::filled(30, 20, Qt::red);
    ImageDocument *unsavedTwoFrames = untitled();
    unsavedTwoFrames->canvas()->addFrame(true);

    ImageDocument *jpeg = open(writeFile(QStringLiteral("photo.jpg"), encoded(TestImages::filled(40, 30, Qt::gray), PictureType::jpeg())));
    // The lambda runs first and gives the package bytes of a fresh untitled document, which are
    // then written and opened like a saved file. This document does have a type of its own, yet
    // the table expects PNG for it: the layer package is not offered as an export type, and one
    // frame does not call for GIF.
    ImageDocument *package = open(writeFile(QStringLiteral("one.kvp"), [&] {
        ImageDocument *source = untitled();
        Result<QByteArray> bytes = source->dataOfType(PictureType::layerPackage());
        return bytes.value_or(QByteArray());
    }()));
    ImageDocument *savedGif = open(twoFrameGif());
    ASSERT_TRUE(unsavedTwoFrames && jpeg && package && savedGif);

    struct Case {
        const char *name;
        ImageDocument *document;
        QString type;
    };
    const Case cases[] = {
        {"unsaved, two frames", unsavedTwoFrames, PictureType::gif()},
        {"a saved JPEG file", jpeg, PictureType::jpeg()},
        {"a saved one-frame layer package", package, PictureType::png()},
        {"a saved GIF", savedGif, PictureType::gif()},
    };
    // Four documents under two settings make eight proposals. The setting is changed after the
    // documents were opened, so the test also shows that it is read at export time; the metadata
    // policy is the one expected value that depends on it.
    for (bool strip : {false, true}) {
        ToolSettings::shared()->setStripOnSave(strip);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (strip ? ", strip on save" : ""));
            const std::optional<ExportOptions> options = proposal(windowOf(c.document));
            ASSERT_TRUE(options);
            // The whole struct is compared, so a field not set here has to come back with its
            // default value. The separate checks of width and height then pin that default as
            // empty, which the comparison alone would not show.
            ExportOptions expected;
            expected.type = c.type;
            expected.quality = 0.92;
            expected.smooth = true;
            expected.allFrames = true;
            expected.transparent = true;
            expected.background = QColor::fromRgbF(1, 1, 1, 1);
            expected.metadata = strip ? MetadataPolicy::strip : MetadataPolicy::keep;
            EXPECT_EQ(*options, expected);
            EXPECT_FALSE(options->width);
            EXPECT_FALSE(options->height);
        }
    }
}

TEST_F(EditorWindowCommands, ExportStopsPlaybackCommitsTheMetadataEditAndDropsTheSelection)
{
    const QString gif = twoFrameGif();
    ImageDocument *document = open(gif, true);
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    show(window);
    CanvasModel &model = *document->canvas();
    window->workbench()->actions().togglePlay();
    // Playback must really be running before the export, or the later check that it stopped would
    // pass without proving anything. The floating selection and the pending edit are likewise put
    // in place by hand first.
    ASSERT_TRUE(window->status().playingFrame());
    FloatingSelection floating;
    floating.image = TestImages::filled(10, 10, Qt::green);
    floating.rect = QRectF(5, 5, 10, 10);
    floating.outline.addRect(QRectF(0, 0, 10, 10));
    model.floating = floating;
    document->metadata()->pendingEdit = MetadataStore::PendingEdit{QStringLiteral("dc:title"), QStringLiteral("Beach")};

    // A proposal has to arrive here: playback, edit and selection are ended by an export that goes
    // ahead, not by one that was turned down.
    ASSERT_TRUE(proposal(window));
    EXPECT_FALSE(window->status().playingFrame());
    EXPECT_FALSE(document->metadata()->pendingEdit);
    EXPECT_FALSE(model.floating);
}

TEST_F(EditorWindowCommands, ExportProposesNothingWhileTheWindowShowsASheet)
{
    EditorWindowController *window = untitledShown();
    // The dialog is a window-modal child of the tab page, which makes it a sheet of this window.
    // Showing it and then hiding it with nothing else changed proves that the sheet alone held the
    // export back.
    QDialog sheet(window->window());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    turn();
    EXPECT_FALSE(proposal(window));
    sheet.hide();
    EXPECT_TRUE(proposal(window));
}

TEST_F(EditorWindowCommands, FitAgainFollowsTheSettingsSetFitsWindowFitsBothWays)
{
    // Set before the window opens, because the first fit already follows it: the 100 × 100 picture
    // then starts at zoom 1 and is not enlarged.
    ToolSettings::shared()->setZoomToFit(false);
    EditorWindowController *window = openShown(QStringLiteral("small.png"), TestImages::filled(100, 100, Qt::red));
    ASSERT_TRUE(window);
    const EditorActions &actions = window->workbench()->actions();
    EXPECT_EQ(window->canvasView()->zoom(), 1);

    actions.setZoom(3);
    EXPECT_FALSE(window->status().fitsWindow());
    // Fitting again returns to zoom 1 here and still reports fitsWindow(). That flag says the
    // window is in fit mode, not that the picture fills it; fitsBothWays() is what tells enlarging
    // from shrinking.
    actions.fitAgain();
    EXPECT_EQ(window->canvasView()->zoom(), 1) << "Zoom to Fit is off";
    EXPECT_TRUE(window->status().fitsWindow());
    EXPECT_FALSE(window->canvasView()->fitsBothWays());

    // An explicit fit overrides the setting and enlarges the picture. Above zoom 3 the 100 × 100
    // picture covers more than 300 a side, so the result cannot be a leftover of the zoom set
    // earlier.
    actions.setFitsWindow(true);
    EXPECT_GT(window->canvasView()->zoom(), 3);
    EXPECT_TRUE(window->canvasView()->fitsBothWays());

    actions.setFitsWindow(false);
    EXPECT_FALSE(window->status().fitsWindow());
    EXPECT_FALSE(window->canvasView()->fitsBothWays());

    // Starts from a window out of fit mode and ends where fitAgain() did, at zoom 1 with fit mode
    // on. A rebuild therefore goes by the setting and not by the explicit fit made before it.
    window->refitAfterRebuild();
    EXPECT_EQ(window->canvasView()->zoom(), 1);
    EXPECT_TRUE(window->status().fitsWindow());
}

TEST_F(EditorWindowCommands, EndAdjustingPreviewsOrEndsOnlyWhileAdjusting)
{
    EditorWindowController *window = openShown(QStringLiteral("a.png"), TestImages::filled(60, 40, Qt::red));
    ASSERT_TRUE(window);
    ImageDocument *document = window->imageDocument();
    CanvasModel &model = *document->canvas();
    Adjustment invert;
    invert.kind = Adjustment::Kind::invert;
    const EditorActions &actions = window->workbench()->actions();

    // Both calls come before adjusting has begun, so neither may have an effect: the preview call
    // leaves no preview, and the final call leaves no undo step.
    actions.adjust(invert, false);
    EXPECT_TRUE(model.adjustPreviews.isEmpty()) << "not adjusting";
    actions.adjust(invert, true);
    EXPECT_FALSE(document->undoManager()->canUndo());

    struct Case {
        const char *name;
        std::optional<Adjustment> adjustment;
        bool final;
        bool previewAfter, adjustingAfter, stepAfter;
    };
    // The two arguments decide the outcome. A call that is not final sets or clears the preview
    // and keeps adjusting on; a final call ends adjusting, and leaves an undo step when it carries
    // an adjustment, as in the last row, but none without one.
    const Case cases[] = {
        {"a preview", invert, false, true, true, false},
        {"the preview cleared", std::nullopt, false, false, true, false},
        {"cancelled", std::nullopt, true, false, false, false},
        {"applied", invert, true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same state: an empty history, so that canUndo() speaks for
        // this row alone, adjusting switched on and a preview showing.
        document->undoManager()->removeAllActions();
        window->status().setAdjusting(true);
        model.previewAdjustment(invert);
        int undoWatch = 0;
        // Puts a counting connection where the window keeps its own undo watch. If ending the
        // adjustment really disconnects what is in that list, a later undo leaves the counter at
        // 0.
        EditorWindowProbe::adjustingWatch(*window) = {
            QObject::connect(document->undoManager(), &UndoManager::willUndo, [&] { ++undoWatch; })};
        // Takes the focus away from the canvas, so that finding it there after a final call is the
        // work of that call. Being local, the widget is destroyed at the end of the pass, ahead of
        // its parent.
        QWidget elsewhere(window->window());
        elsewhere.setFocusPolicy(Qt::StrongFocus);
        elsewhere.show();
        elsewhere.setFocus();

        actions.adjust(c.adjustment, c.final);
        EXPECT_EQ(!model.adjustPreviews.isEmpty(), c.previewAfter);
        EXPECT_EQ(window->status().adjusting(), c.adjustingAfter);
        EXPECT_EQ(document->undoManager()->canUndo(), c.stepAfter);
        if (c.final) {
            EXPECT_TRUE(window->canvasView()->hasFocus());
            EXPECT_TRUE(EditorWindowProbe::adjustingWatch(*window).isEmpty());
            if (c.stepAfter) {
                document->undoManager()->undo();
                EXPECT_EQ(undoWatch, 0) << "no longer watched";
            }
        }
        // After a call that is not final the connection is still live and refers to this pass's
        // counter. It must be cut before the pass ends, or an undo in a later pass would write to
        // a variable that is gone.
        for (const QMetaObject::Connection &left : std::exchange(EditorWindowProbe::adjustingWatch(*window), {}))
            QObject::disconnect(left);
        window->status().setAdjusting(false);
        model.previewAdjustment(std::nullopt);
    }
}

TEST_F(EditorWindowCommands, ActivatingAWindowOnAFileRemembersItAsTheLastOpened)
{
    DefaultsStore *defaults = ToolSettings::shared()->defaults();
    EditorWindowController *blank = untitledShown();
    // The blank window has been shown and activated by now, so a missing key proves that a window
    // without a file is not remembered.
    EXPECT_FALSE(defaults->contains(QStringLiteral("LMLastOpened"))) << "no source";
    EditorWindowController *window = openShown(QStringLiteral("beach.png"), TestImages::filled(60, 40, Qt::cyan));
    ASSERT_TRUE(window && blank);
    const QUrl file = QUrl::fromLocalFile(path(QStringLiteral("beach.png")));
    // The same file is stored in two forms: the first key holds a fully encoded URL, the second a
    // plain local path. lastOpenedURL() has to lead back to the original URL.
    EXPECT_EQ(defaults->stringValue(QStringLiteral("LMLastOpened")), file.toString(QUrl::FullyEncoded));
    EXPECT_EQ(defaults->stringValue(QStringLiteral("LMLastPicture")), file.toLocalFile());
    EXPECT_EQ(lastOpenedURL(), file);
}

TEST_F(EditorWindowCommands, FullScreenLeavesTheContentInsetAtZero)
{
    EditorWindowController *window = untitledShown();
    int announced = 0;
    // The signal is expected once on entering full screen and once on leaving, which is why the
    // count is checked after both turns of the event loop. The inset itself is read when the
    // window is normal again.
    QObject::connect(&window->status(), &EditorStatus::menuBarInsetChanged, [&] { ++announced; });
    window->frame()->showFullScreen();
    turn();
    EXPECT_EQ(announced, 1);
    window->frame()->showNormal();
    turn();
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(window->status().menuBarInset(), 0);
}

TEST_F(EditorWindowCommands, AClosedSidePanelStaysClosedInTheNextWindow)
{
    EditorWindowController *first = untitledShown();
    first->status().setSideOpen(false);
    // The second window is given no state of its own, so a closed side panel can only come from
    // what the first one left behind. The toolbar staying open shows that the two panels are
    // remembered apart.
    EditorWindowController *second = untitledShown();
    EXPECT_FALSE(second->status().sideOpen());
    EXPECT_TRUE(second->status().toolbarOpen());
    ASSERT_TRUE(ToolSettings::shared()->defaults()->flush());
}

TEST_F(EditorWindowCommands, FullViewCarriesToTheNextWindowOfTheProcess)
{
    EditorWindowController *first = untitledShown();
    EXPECT_FALSE(first->status().focused());
    first->perform(QStringLiteral("toggleFocus"));
    EXPECT_TRUE(first->status().focused());
    EXPECT_TRUE(untitledShown()->status().focused());
    first->perform(QStringLiteral("toggleFocus"));
    // Another window opened in full view in between and was not toggled back itself. The new one
    // still starts outside full view, so the last toggle decides and not the state of the window
    // in front.
    EXPECT_FALSE(untitledShown()->status().focused());
}

// A later launch: a new process on the same defaults folder, which reports what its first
// window starts with.
TEST_F(EditorWindowCommands, ANewProcessKeepsTheClosedPanelButNotFullView)
{
    EditorWindowController *window = untitledShown();
    window->status().setSideOpen(false);
    window->status().setFocused(true);
    // The child reads the settings from disk, so they have to be written out before it starts.
    ASSERT_TRUE(ToolSettings::shared()->defaults()->flush());

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The first variable hands this process's configuration folder to the child, and the second
    // lifts the skip in EditorLaterLaunch::SetUp(). Both launches below use the same environment.
    environment.insert(QStringLiteral("KOLVANE_TEST_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    environment.insert(QStringLiteral("KOLVANE_TEST_LATER_LAUNCH"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=EditorLaterLaunch.FirstWindow")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test also exits with 0, so the exit code alone would not show that the child ran.
    // The printed line does: the panel stayed closed, while the full view set above was not
    // carried over.
    EXPECT_TRUE(output.contains(QStringLiteral("sideOpen=false focused=false"))) << output.toStdString();

    ToolSettings::shared()->setFullViewOnStart(true);
    ASSERT_TRUE(ToolSettings::shared()->defaults()->flush());
    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=EditorLaterLaunch.FirstWindow")});
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(again.readAllStandardOutput()).contains(QStringLiteral("focused=true")))
        << "Full View on start decides in a new process";
}

// Run only as the later launch above.
class EditorLaterLaunch : public EditorFixture {
protected:
    void SetUp() override
    {
        // GoogleTest still calls TearDown() after a skip, so TearDown() repeats this condition;
        // otherwise it would undo a set-up that did not take place.
        if (qEnvironmentVariable("KOLVANE_TEST_LATER_LAUNCH") != QLatin1String("1"))
            GTEST_SKIP() << "runs in the child process of ANewProcessKeepsTheClosedPanelButNotFullView";
        // As a launch would: the settings as stored, nothing set by a fixture.
        ImageDocumentsFixture::SetUp();
        windows.reset();
        EditorWindowController::install();
    }
    void TearDown() override
    {
        if (qEnvironmentVariable("KOLVANE_TEST_LATER_LAUNCH") == QLatin1String("1"))
            ImageDocumentsFixture::TearDown();
    }
};

TEST_F(EditorLaterLaunch, FirstWindow)
{
    EditorWindowController *window = windowOf(untitled());
    ASSERT_TRUE(window);
    // The parent test searches the output for this exact text, so the wording, order and spacing
    // must change in both places together.
    std::printf("sideOpen=%s focused=%s\n", window->status().sideOpen() ? "true" : "false",
                window->status().focused() ? "true" : "false");
}

} // namespace
