// The clipboard and selection commands on real windows: what Copy and Cut put on the
// clipboard, where the three pastes put the picture, the question about a picture larger than
// the canvas, and the selection commands' undo steps.
#include "EditorFixture.h"

#include "canvas/CanvasView.h"
#include "canvas/CenteringClipView.h"
#include "platform/beep/SystemBeep.h"
#include "documents/support/ScriptedPrompter.h"
#include "editor/Pasteboard.h"
#include "model/CanvasModel.h"
#include "model/FloatingSelection.h"
#include "model/Selection.h"
#include "objects/ToolSettings.h"
#include "platform/UndoManager.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "platform/windows/WindowFrame.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace {

// The clipboard and ToolSettings are shared by the whole process, so these tests put the clipboard
// in a known state before a command runs, and the fixture puts both back afterwards. Canvas
// coordinates in the expectations run upward from the bottom-left corner, while image rows run
// downward from the top. That is why a picture pasted at the top of a 600 pixel high canvas has a
// rect starting at y = 600 minus its height.
class EditorClipboard : public EditorFixture {
protected:
    void TearDown() override
    {
        // The layer setting is turned on by a test below, and would otherwise carry over into
        // whichever test runs next in this process. The clipboard would likewise keep the last
        // test's picture. Both are reset before the base class takes its own state down.
        ToolSettings::shared()->setAddsOnNewLayer(false);
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        EditorFixture::TearDown();
    }

    // The clipboard holds just `formats`.
    static void putOnClipboard(const QList<std::pair<QString, QByteArray>> &formats)
    {
        // The clipboard takes ownership in setMimeData, so this object must not be deleted here.
        // Setting it replaces the earlier content as a whole, so formats from a previous case do
        // not linger beside the new ones.
        auto *data = new QMimeData;
        for (const auto &[format, bytes] : formats)
            data->setData(format, bytes);
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    }
    static void putPicture(const QImage &image) { putOnClipboard({{"image/png", encoded(image, PictureType::png())}}); }
    // Gives nullopt both when there is no PNG and when its bytes do not decode, so a caller's
    // ASSERT_TRUE covers both. It looks at the PNG alone; a test that cares about the TIFF has to
    // decode that itself.
    static std::optional<QImage> clipboardPNG()
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!data || !data->hasFormat(QStringLiteral("image/png")))
            return std::nullopt;
        Result<DecodedPicture> decoded = decodePicture(data->data(QStringLiteral("image/png")));
        if (!decoded)
            return std::nullopt;
        return decoded->frames.first().image;
    }
};

// ---- Reading the clipboard -------------------------------------------------------------------

TEST_F(EditorClipboard, ThePastedPictureIsPNGThenTIFFThenAnyPictureTheCodecReads)
{
    // Each source has its own colour and its own size, so the picture that comes back tells which
    // of the offered formats was read.
    const QImage red = TestImages::filled(12, 8, Qt::red);
    const QImage blue = TestImages::filled(6, 5, Qt::blue);
    const QImage green = TestImages::filled(7, 3, Qt::green);
    const QByteArray png = encoded(red, PictureType::png());
    QByteArray xpm;
    {
        QBuffer buffer(&xpm);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(TestImages::filled(4, 4, Qt::yellow).convertToFormat(QImage::Format_RGB32).save(&buffer, "XPM"));
    }
    // An empty expected means that the clipboard must count as holding no picture. The tolerance
    // stays 0 for the lossless formats and is raised only for JPEG, whose compression may shift a
    // colour slightly.
    struct Case {
        const char *name;
        QList<std::pair<QString, QByteArray>> formats;
        std::optional<QImage> expected;
        int tolerance = 0;
    };
    // The first case lists TIFF before PNG, so PNG has to win by preference and not by its place
    // in the list. In the second, 40 bytes hold the 8 byte PNG signature, the 25 byte header chunk
    // and 7 bytes of what follows: it still looks like a PNG but has no pixels, and the TIFF must
    // be used instead.
    const QList<Case> cases{
        {"PNG with TIFF", {{"image/tiff", encoded(blue, PictureType::tiff())}, {"image/png", png}}, red},
        {"undecodable PNG with TIFF", {{"image/png", png.left(40)}, {"image/tiff", encoded(blue, PictureType::tiff())}}, blue},
        {"only JPEG", {{"image/jpeg", encoded(green, PictureType::jpeg())}}, green, 3},
        // Qt would read it, but only in this process: the clipboard's bytes never go there.
        {"only a type of Qt's own readers", {{"image/x-xpixmap", xpm}}, std::nullopt},
        {"only text", {{"text/plain", "a picture"}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putOnClipboard(c.formats);
        const std::optional<QImage> image = imageFromPasteboard();
        // Stopping here on a mismatch is what makes dereferencing expected below valid: once both
        // agree, an image implies an expected one.
        ASSERT_EQ(image.has_value(), c.expected.has_value());
        if (image) {
            // Whatever the source format was, the caller gets this one pixel layout.
            EXPECT_EQ(image->format(), QImage::Format_RGBA8888_Premultiplied);
            EXPECT_TRUE(TestImages::imagesNear(*image, *c.expected, c.tolerance));
        }
    }
}

// ---- Copy and Cut ----------------------------------------------------------------------------

TEST_F(EditorClipboard, CopyWritesExactlyPNGAndTIFFOfTheActiveLayerOrTheFlattenedPicture)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    CanvasModel &model = modelOf(window);
    model.newLayer();  // a blue square on a second layer, the red base active again
    // With the object list emptied, the square painted below is what this layer adds to the
    // flattened picture.
    model.activeLayer().objects.clear();
    {
        // The inner scope ends the painter before pixelsDidChange is called, so painting on the
        // backing is finished by the time the layer is told about it.
        QPainter painter(&model.activeLayer().backingForWriting());
        painter.fillRect(QRect(0, 0, 10, 10), Qt::blue);  // memory row 0: the top
    }
    // The painter wrote straight into the backing store, which the layer cannot notice by itself.
    model.activeLayer().pixelsDidChange();
    // The base becomes active again so that the two commands must differ: Copy should see only
    // red, Copy Combined should see the blue square on top.
    model.selectLayer(0);
    // Old text on the clipboard shows that Copy replaces the content. If it merely added to it,
    // text/plain would turn up in the list of formats below.
    putOnClipboard({{"text/plain", "old"}});

    window->perform(QStringLiteral("copy"));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_TRUE(data);
    // The lists are compared in order, so this also pins PNG ahead of TIFF, besides ruling out any
    // further format.
    EXPECT_EQ(data->formats(), QStringList({"image/png", "image/tiff"}));
    Result<DecodedPicture> tiff = decodePicture(data->data(QStringLiteral("image/tiff")));
    ASSERT_TRUE(tiff);
    EXPECT_TRUE(TestImages::imagesNear(tiff->frames.first().image, TestImages::filled(40, 30, Qt::red)));
    std::optional<QImage> copied = clipboardPNG();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(TestImages::imagesNear(*copied, TestImages::filled(40, 30, Qt::red))) << "the whole active layer";

    window->perform(QStringLiteral("copyCombined"));
    copied = clipboardPNG();
    ASSERT_TRUE(copied);
    // Image row 0 is the top, where the 10 by 10 square was painted. The opposite corner, 39,29,
    // lies outside the square and must still show the base.
    EXPECT_EQ(TestImages::pixel(*copied, 0, 0), QColor(Qt::blue)) << "the flattened picture";
    EXPECT_EQ(TestImages::pixel(*copied, 39, 29), QColor(Qt::red));
}

TEST_F(EditorClipboard, CutTakesWhatIsSelectedAndWithNothingSelectedLeavesClipboardAndHistoryAlone)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    CanvasModel &model = modelOf(window);
    // The text serves as a marker: if Cut wrote anything to the clipboard with nothing selected,
    // it would be gone.
    putOnClipboard({{"text/plain", "kept"}});
    const QStringList before = undoNames(undoOf(window));

    window->perform(QStringLiteral("cut"));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)->text(), QStringLiteral("kept"));
    EXPECT_EQ(undoNames(undoOf(window)), before);

    selectRect(model, QRectF(0, 0, 10, 5));
    window->perform(QStringLiteral("cut"));
    const std::optional<QImage> cut = clipboardPNG();
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), QSize(10, 5));
    // undoNames lists the newest step first. value(0) yields an empty string for an empty list, so
    // a missing step fails the comparison instead of reading out of range.
    EXPECT_EQ(undoNames(undoOf(window)).value(0), QStringLiteral("Cut"));
    // The selection spans x 0 to 10 and y 0 to 5 from the bottom-left, so 2,2 lies inside it and
    // 20,20 on the next line lies well outside.
    EXPECT_EQ(canvasPixel(model.activeLayer().pixelImage(), 2, 2).alpha(), 0) << "the cut pixels are cleared";
    EXPECT_EQ(canvasPixel(model.activeLayer().pixelImage(), 20, 20), QColor(Qt::red));
}

// ---- Paste -----------------------------------------------------------------------------------

TEST_F(EditorClipboard, APictureLargerThanTheCanvasAsksAndEnlargeGrowsTheCanvasFirst)
{
    EditorWindowController *window = pictureShown(TestImages::filled(800, 600, Qt::red));
    CanvasModel &model = modelOf(window);
    // The picture is wider than the canvas but less tall. The offered size takes the larger value
    // of each side, max(800, 1000) by max(600, 500), which is 1000 × 600, and so the height must
    // not shrink to the picture's.
    putPicture(TestImages::filled(1000, 500, Qt::blue));
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Enlarge Canvas"));

    window->perform(QStringLiteral("paste"));
    ASSERT_EQ(prompter.alerts().size(), 1);
    // The reference points into the prompter's own list, so it is good only while the prompter
    // lives and no further alert is recorded.
    const Alert &alert = prompter.alerts().first();
    EXPECT_EQ(alert.message, QStringLiteral("The pasted image is larger than the canvas."));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Do you want to enlarge the canvas to 1000 × 600 px? With Keep Canvas Size the parts outside "
                             "stay, dimmed, while you move or resize the pasted image, and are cut off when you put it down."));
    EXPECT_EQ(alert.buttons, QStringList({"Enlarge Canvas", "Keep Canvas Size", "Cancel"}));
    EXPECT_EQ(alert.window, window->window()) << "a sheet of the editor window";

    EXPECT_EQ(QSize(model.width, model.height), QSize(1000, 600));
    // The growth goes to the right here, so the old picture keeps columns 0 to 799. Column 799 is
    // the last red one and column 800 the first transparent one; y = 599 is the top row.
    const QImage base = model.layers.front()->pixelImage();
    EXPECT_EQ(canvasPixel(base, 0, 599), QColor(Qt::red)) << "the old picture at the top-left";
    EXPECT_EQ(canvasPixel(base, 799, 0), QColor(Qt::red));
    EXPECT_EQ(canvasPixel(base, 800, 599).alpha(), 0) << "new space is transparent";
    // Growing the canvas and pasting are two steps, with the paste on top, so the first undo takes
    // back the paste and the second the new size.
    EXPECT_EQ(undoNames(undoOf(window)).mid(0, 2), QStringList({"Paste", "Resize Canvas"}));
    ASSERT_TRUE(model.floating);
    // The picture sits against the top of the grown canvas: 600 - 500 = 100 for its lower edge.
    EXPECT_EQ(model.floating->rect, QRectF(0, 100, 1000, 500));
}

TEST_F(EditorClipboard, TheQuestionsOtherAnswersPlaceOverhangingOrDoNothing)
{
    // One row per answer. An empty floating means that the paste must leave no floating picture
    // and no undo step at all, and wholeLayerLifted starts the case with the layer's content
    // already floating.
    struct Case {
        const char *name;
        QSize picture;
        std::optional<QString> answer;  // none: the alert is dismissed
        QSize canvasAfter;
        std::optional<QRectF> floating;
        int beeps = 0;
        QString informative;
        bool wholeLayerLifted = false;
    };
    // The y values follow from aligning the picture's top with the canvas's top at 600: 600 - 500
    // = 100, 600 - 700 = -100 and 600 - 10 = 590. A picture that is too tall therefore hangs over
    // at the bottom. The informative size is again the larger of each side, so 100 by 700 on this
    // canvas asks about 800 × 700.
    const QList<Case> cases{
        {"Keep Canvas Size, wider", {1000, 500}, "Keep Canvas Size", {800, 600}, QRectF(0, 100, 1000, 500), 0, "1000 × 600"},
        {"Keep Canvas Size, taller: its top on the top", {100, 700}, "Keep Canvas Size", {800, 600}, QRectF(0, -100, 100, 700), 0, "800 × 700"},
        {"Keep Canvas Size over a whole lifted layer", {1000, 500}, "Keep Canvas Size", {800, 600}, QRectF(0, 100, 1000, 500), 0, "1000 × 600", true},
        {"Cancel", {1000, 500}, "Cancel", {800, 600}, std::nullopt, 0, "1000 × 600"},
        {"dismissed", {1000, 500}, std::nullopt, {800, 600}, std::nullopt, 0, "1000 × 600"},
        // Past the model's limit the canvas cannot grow: the enlarged paste must not happen.
        {"Enlarge Canvas past the limit", {70000, 10}, "Enlarge Canvas", {800, 600}, std::nullopt, 1, "70000 × 600"},
        {"Keep Canvas Size past the limit", {70000, 10}, "Keep Canvas Size", {800, 600}, QRectF(0, 590, 70000, 10), 0, "70000 × 600"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindowController *window = pictureShown(TestImages::filled(800, 600, Qt::red));
        CanvasModel &model = modelOf(window);
        putPicture(TestImages::filled(c.picture.width(), c.picture.height(), Qt::blue));
        // Nothing is selected at this point, so the whole layer is lifted. The paste then meets a
        // floating piece that it has to put down before its own can float.
        if (c.wholeLayerLifted)
            model.startMovingSelection();
        // Taken after the lift, so the lift's own step belongs to the history that must stay
        // underneath.
        const QStringList before = undoNames(undoOf(window));
        // A new prompter for each case keeps the count of alerts at one and lets no unused answer
        // pass on to the next case.
        ScriptedPrompter prompter;
        if (c.answer)
            prompter.choose(*c.answer);
        else
            prompter.dismiss();
        // Created just before the command, so that only beeps from the paste are counted.
        ScopedBeepCounter beeps;
        window->perform(QStringLiteral("paste"));
        ASSERT_EQ(prompter.alerts().size(), 1);
        // The trailing " px?" ties the match to the end of the question's size, so a longer or
        // differently worded figure would not slip through.
        EXPECT_TRUE(prompter.alerts().first().informativeText.contains(c.informative + " px?"));
        EXPECT_EQ(QSize(model.width, model.height), c.canvasAfter);
        EXPECT_EQ(beeps.count(), c.beeps);
        if (c.floating) {
            ASSERT_TRUE(model.floating);
            EXPECT_EQ(model.floating->rect, *c.floating);
            // Putting down the lifted layer is a step of its own and comes before the paste, so it
            // is listed second. Without a lifted layer the paste adds one step only.
            const QStringList added = c.wholeLayerLifted ? QStringList{"Paste", "Drop Selection"} : QStringList{"Paste"};
            EXPECT_EQ(undoNames(undoOf(window)), added + before);
        } else {
            EXPECT_FALSE(model.floating);
            EXPECT_EQ(undoNames(undoOf(window)), before) << "no step";
        }
        // Each case opens its own window, so this one is closed before the next begins.
        window->imageDocument()->close();
        turn();
    }
}

TEST_F(EditorClipboard, AWindowClosedWhileTheQuestionIsUpPastesNothing)
{
    EditorWindowController *window = pictureShown(TestImages::filled(80, 60, Qt::red));
    putPicture(TestImages::filled(100, 50, Qt::blue));
    // A QPointer turns null when its object is destroyed, which lets the test ask afterwards
    // whether the document is really gone without touching freed memory.
    const QPointer<ImageDocument> document = window->imageDocument();
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Enlarge Canvas"));
    // This runs while the paste command is still waiting for its answer. The answer that follows
    // is Enlarge Canvas, so the command resumes with consent to change a document that no longer
    // exists, and has to notice that itself.
    prompter.duringAlert = [&](const Alert &) {
        document->close();
        turn();
    };
    window->perform(QStringLiteral("paste"));
    // Confirms that the document was destroyed during the question, so the case really was
    // exercised. The window pointer must not be used from here on.
    EXPECT_FALSE(document);
    EXPECT_EQ(prompter.alerts().size(), 1);
}

TEST_F(EditorClipboard, PlacesThePictureWithoutAskingInTheSelectionOrAtTheVisibleTopLeft)
{
    ScriptedPrompter prompter;  // no answers: any question fails the test
    // An empty prepare means the case needs no setup, and it is tested before the call because
    // calling an empty std::function throws.
    struct Case {
        const char *name;
        QSize picture;
        std::function<void(CanvasModel &)> prepare;
        QRectF expected;
    };
    // The small picture lands at 600 - 100 = 500, the top-left. For the selected rectangle, 1000
    // by 500 has to shrink to a tenth to fit 100 by 100, giving 100 by 50, and it is centred in
    // the height left over: 20 + (100 - 50) / 2 = 45. The lifted part occupies the same rectangle,
    // so it leads to the same place.
    const QList<Case> cases{
        {"a small picture with the whole canvas visible", {100, 100}, {}, QRectF(0, 500, 100, 100)},
        {"a larger one into a selected rectangle, scaled down", {1000, 500},
         [](CanvasModel &m) { selectRect(m, QRectF(10, 20, 100, 100)); }, QRectF(10, 45, 100, 50)},
        {"a larger one while a lifted part floats: into its place", {1000, 500},
         [](CanvasModel &m) {
             selectRect(m, QRectF(10, 20, 100, 100));
             m.startMovingSelection();
         },
         QRectF(10, 45, 100, 50)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindowController *window = pictureShown(TestImages::filled(800, 600, Qt::red));
        CanvasModel &model = modelOf(window);
        if (c.prepare)
            c.prepare(model);
        putPicture(TestImages::filled(c.picture.width(), c.picture.height(), Qt::blue));
        window->perform(QStringLiteral("paste"));
        ASSERT_TRUE(model.floating);
        EXPECT_EQ(model.floating->rect, c.expected);
        // A picture larger than the canvas must not grow it when there is a place to fit it into.
        EXPECT_EQ(QSize(model.width, model.height), QSize(800, 600));
        window->imageDocument()->close();
        turn();
    }
    EXPECT_TRUE(prompter.alerts().isEmpty());
}

TEST_F(EditorClipboard, PasteFollowsTheVisibleAreaThroughTheCanvasMapping)
{
    EditorWindowController *window = pictureShown(TestImages::filled(800, 600, Qt::red));
    CanvasModel &model = modelOf(window);
    CanvasView *canvas = window->canvasView();
    window->workbench()->actions().setZoom(4);
    turn();
    // The visible area's top-left corner in canvas pixels, read through the canvas's mapping.
    const QRectF visible = canvas->clipView()->bounds();
    // Makes sure that the zoom has left part of the canvas out of view. If everything were
    // visible, the expected place would be the canvas's own corner and the mapping would go
    // untested.
    ASSERT_LT(visible.width(), canvas->frameSize().width());
    // QRectF::bottom is the edge with the larger y, and the clip view's y runs upward here, so
    // left and bottom together give the corner seen at the top-left.
    const QPointF topLeft = canvas->canvasPoint(QPointF(visible.left(), visible.bottom()));
    putPicture(TestImages::filled(30, 20, Qt::blue));
    window->perform(QStringLiteral("paste"));
    ASSERT_TRUE(model.floating);
    // The corner is rounded down to whole pixels, and the picture hangs below it. As a rect starts
    // at its lower edge, the picture's height of 20 is subtracted from y.
    EXPECT_EQ(model.floating->rect, QRectF(std::floor(topLeft.x()), std::floor(topLeft.y()) - 20, 30, 20));
}

TEST_F(EditorClipboard, PasteHereCentresOnTheMenuPointInWholePixelsInsideTheCanvas)
{
    struct Case {
        const char *name;
        QSize picture;
        QPointF point;
        QPointF origin;
    };
    // Half the picture is subtracted from the point, the result rounded, then kept inside the
    // canvas. 790 - 50 = 740 would overhang, so x becomes 800 - 100 = 700, while y is 300 - 50 =
    // 250. With 101 pixels, 401 - 50.5 = 350.5 rounds to 351 and 301 - 50.5 = 250.5 to 251. Points
    // outside the canvas end at the nearest limits, 0,0 and 700,500.
    const QList<Case> cases{
        {"10 pixels from the right edge", {100, 100}, {790, 300}, {700, 250}},
        {"halves away from zero", {101, 101}, {401, 301}, {351, 251}},
        {"past the bottom-left corner", {100, 100}, {-40, -40}, {0, 0}},
        {"past the top-right corner", {100, 100}, {900, 900}, {700, 500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindowController *window = pictureShown(TestImages::filled(800, 600, Qt::red));
        CanvasModel &model = modelOf(window);
        // The probe sets the point directly, standing in for a context menu opened there.
        EditorWindowProbe::menuPoint(*window) = c.point;
        putPicture(TestImages::filled(c.picture.width(), c.picture.height(), Qt::blue));
        window->perform(QStringLiteral("pasteHere"));
        ASSERT_TRUE(model.floating);
        // QRectF::topLeft is the corner with the smallest x and y, which on this upward canvas is
        // the lower-left one.
        EXPECT_EQ(model.floating->rect.topLeft(), c.origin);
        window->imageDocument()->close();
        turn();
    }
}

TEST_F(EditorClipboard, UseRightColorHereFillsOrPicksAtTheMenuPoint)
{
    ToolSettings &settings = *ToolSettings::shared();
    settings.setTool(Tool::fill);
    settings.setSecondary(Qt::green);
    EditorWindowController *window = pictureShown(TestImages::filled(80, 60, Qt::red));
    CanvasModel &model = modelOf(window);
    EditorWindowProbe::menuPoint(*window) = QPointF(10, 10);
    window->perform(QStringLiteral("useRightColorHere"));
    // The canvas is one even red, so a fill started at 10,10 has to reach its middle as well.
    EXPECT_EQ(model.activeLayer().pixelImage().pixelColor(40, 30), QColor(Qt::green));
    EXPECT_EQ(undoOf(window).undoActionName(), QStringLiteral("Fill"));

    settings.setTool(Tool::eyedropper);
    // The secondary colour is moved away from green first. Otherwise the check below would hold
    // even if the eyedropper picked nothing.
    settings.setSecondary(Qt::blue);
    turn();
    window->perform(QStringLiteral("useRightColorHere"));
    EXPECT_EQ(settings.secondary(), QColor(Qt::green));
    window->imageDocument()->close();
    turn();
}

TEST_F(EditorClipboard, EveryPasteEndsOnTheMoveToolAndAPastedLayerCarriesItsSerial)
{
    ToolSettings &settings = *ToolSettings::shared();
    struct Case {
        const char *selector;
        QString undoName;
        QString layerName;
        bool madeForTheTool;  // the layer the model adds for the tool use
    };
    // With the setting on, Paste and Paste Here get the layer that the model adds for a tool,
    // named with a number. Paste as New Layer makes its own, and the count of two layers below
    // shows that the setting does not add another on top of it.
    const QList<Case> cases{{"paste", "Paste", "Pasted 1", true},
                            {"pasteAsNewLayer", "Paste as New Layer", "Pasted Layer", false},
                            {"pasteHere", "Paste", "Pasted 1", true}};
    settings.setAddsOnNewLayer(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        EditorWindowController *window = pictureShown(TestImages::filled(80, 60, Qt::red));
        CanvasModel &model = modelOf(window);
        // Starting from the brush makes the switch to Move visible in each case.
        settings.setTool(Tool::brush);
        putPicture(TestImages::filled(10, 10, Qt::blue));
        window->perform(QString::fromLatin1(c.selector));
        EXPECT_EQ(settings.tool(), Tool::move);
        ASSERT_EQ(model.layers.size(), 2u);
        EXPECT_EQ(model.activeLayer().name, c.layerName);
        EXPECT_EQ(undoOf(window).undoActionName(), c.undoName);
        if (c.madeForTheTool) {
            ASSERT_TRUE(model.addsLayer);
            // The tool's serial is read after the paste, so the layer must carry the one in force
            // once Move is the tool, not the one the brush had.
            EXPECT_EQ(model.addsLayer->serial, settings.toolSerial()) << "tagged after the switch to Move";
        }
        window->imageDocument()->close();
        turn();
    }
}

TEST_F(EditorClipboard, PasteWithoutAPictureBeepsAndChangesNothing)
{
    EditorWindowController *window = pictureShown(TestImages::filled(80, 60, Qt::red));
    ToolSettings::shared()->setTool(Tool::brush);
    putOnClipboard({{"text/plain", "no picture"}});
    // One window serves all three commands, because none may leave a trace. A step or floating
    // picture left by one would also fail the checks of the next.
    for (const char *selector : {"paste", "pasteAsNewLayer", "pasteHere"}) {
        SCOPED_TRACE(selector);
        ScopedBeepCounter beeps;
        window->perform(QString::fromLatin1(selector));
        EXPECT_EQ(beeps.count(), 1);
        EXPECT_FALSE(modelOf(window).floating);
        EXPECT_FALSE(undoOf(window).canUndo());
        EXPECT_EQ(ToolSettings::shared()->tool(), Tool::brush);
    }
}

// Stands in for decoder helpers that refuse every picture, counting what they were asked.
class RefusingRoute : public DecodeRoute {
public:
    // Installing returns the route that was in place, which the destructor puts back. Several of
    // these must therefore end in the reverse order of their creation, as scopes do.
    RefusingRoute() : m_previous(DecodeRoute::install(this)) {}
    ~RefusingRoute() override { DecodeRoute::install(m_previous); }
    // A copy would reinstall the previous route a second time when it is destroyed, possibly while
    // the first is still meant to be in use.
    RefusingRoute(const RefusingRoute &) = delete;
    RefusingRoute &operator=(const RefusingRoute &) = delete;

    Result<DecodedPicture> decodePicture(const QByteArray &, const DecodeOptions &) override
    {
        ++asked;
        return fail(ErrorCode::fileReadCorrupt);
    }
    // Probing a header counts as asking too, so the counter moves whichever way the code under
    // test first approaches the helpers.
    std::optional<PictureHeader> probePictureHeader(const QByteArray &, bool) override { ++asked; return std::nullopt; }
    Result<QImage> decodeSubsampledJPEG(const QByteArray &, int, const DecodeOptions &) override
    {
        ++asked;
        return fail(ErrorCode::fileReadCorrupt);
    }
    Result<QImage> decodeThumbnail(const QByteArray &, int, const DecodeOptions &) override
    {
        ++asked;
        return fail(ErrorCode::fileReadCorrupt);
    }
    std::optional<ImageMetadata> readPictureMetadata(const QByteArray &) override { ++asked; return std::nullopt; }
    std::optional<ImageMetadata> readXmpPacket(const QByteArray &) override { ++asked; return std::nullopt; }

    // Atomic, so that the count holds whichever thread a request comes from.
    std::atomic<int> asked{0};

private:
    // Kept only to be put back; this class does not own it.
    DecodeRoute *m_previous;
};

// Qt's image format plugins mapped into this process.
QStringList mappedImagePlugins()
{
    // Linux lists every mapped file of the process here, so a plugin loaded at any earlier moment
    // shows up as long as it stays mapped. If the file cannot be opened the list is empty.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList plugins;
    // One library usually has several mappings, each with its own line, so a name is added once
    // only. Cutting the line at the folder name drops the addresses in front, which differ between
    // the mappings.
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (const qsizetype at = line.indexOf("/imageformats/"); at >= 0)
            if (const QString name = QString::fromUtf8(line.mid(at)); !plugins.contains(name))
                plugins.append(name);
    // Sorted so that two lists compare equal whatever the order of the mappings.
    plugins.sort();
    return plugins;
}

TEST_F(EditorClipboard, APictureTheDecoderHelpersRefuseIsNoPictureAndNeverReachesQtsReaders)
{
    EditorWindowController *window = pictureShown(TestImages::filled(80, 60, Qt::red));
    const QImage blue = TestImages::filled(6, 5, Qt::blue);
    // Encoded before the list of plugins is taken below, so anything that encoding itself loads is
    // already in it and is not blamed on the refused pictures.
    const QList<std::pair<QString, QByteArray>> pictures{{"image/png", encoded(blue, PictureType::png())},
                                                         {"image/tiff", encoded(blue, PictureType::tiff())},
                                                         {"image/jpeg", encoded(blue, PictureType::jpeg())},
                                                         {"image/gif", encoded(blue, PictureType::gif())},
                                                         {"image/bmp", encoded(blue, PictureType::bmp())}};
    const QStringList pluginsBefore = mappedImagePlugins();
    // Installed for the rest of the test, and removed by its destructor even when an assertion
    // returns early.
    RefusingRoute helpers;
    for (const auto &picture : pictures) {
        SCOPED_TRACE(picture.first.toStdString());
        putOnClipboard({picture});
        // Only a rise in the count is required, since how many helper calls one picture takes is
        // not what this test fixes.
        const int askedBefore = helpers.asked;
        EXPECT_FALSE(imageFromPasteboard());
        EXPECT_GT(helpers.asked, askedBefore) << "the helpers were asked";
        ScopedBeepCounter beeps;
        window->perform(QStringLiteral("paste"));
        EXPECT_EQ(beeps.count(), 1) << "a refusal is a refusal";
        EXPECT_FALSE(modelOf(window).floating);
    }
    // With every format offered at once, each refusal could fall through to another type, and the
    // end result must still be no picture.
    putOnClipboard(pictures);
    EXPECT_FALSE(imageFromPasteboard());
    EXPECT_EQ(mappedImagePlugins(), pluginsBefore) << "no image reader was loaded for the refused bytes";
}

// ---- Selection commands -----------------------------------------------------------------------

TEST_F(EditorClipboard, SelectAllDeselectAndInvertUndoButNeverMarkTheDocumentEdited)
{
    EditorWindowController *window = pictureShown(TestImages::filled(80, 60, Qt::red));
    ImageDocument *document = window->imageDocument();
    CanvasModel &model = modelOf(window);
    settle();
    // Opening and showing the window may have touched the change count, so it is cleared here. Any
    // edited mark found later then comes from the selection commands.
    document->updateChangeCount(ChangeType{ChangeKind::cleared});
    ASSERT_FALSE(document->isDocumentEdited());

    window->perform(QStringLiteral("selectAll"));
    ASSERT_TRUE(model.selection);
    EXPECT_EQ(model.selection->bounds, QRectF(0, 0, 80, 60));
    window->perform(QStringLiteral("invertSelection"));
    EXPECT_FALSE(model.selection) << "the inverse of everything is nothing";
    // Inverting with nothing selected selects the whole canvas, so Deselect has something to
    // remove and leaves a step of its own.
    window->perform(QStringLiteral("invertSelection"));
    window->perform(QStringLiteral("deselect"));
    EXPECT_FALSE(model.selection);
    settle();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(undoNames(undoOf(window)), QStringList({"Deselect", "Invert Selection", "Invert Selection", "Select All"}));
    // Takes back Deselect, which must restore the whole canvas as the selection. Undoing has to
    // leave the document unedited as well, so that is checked once more below.
    undoOf(window).undo();
    ASSERT_TRUE(model.selection);
    EXPECT_EQ(model.selection->bounds, QRectF(0, 0, 80, 60));
    settle();
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(EditorClipboard, DeleteClearsWhatIsSelectedAndMoveSelectionLiftsItOnTheMoveTool)
{
    EditorWindowController *window = pictureShown(TestImages::filled(80, 60, Qt::red));
    CanvasModel &model = modelOf(window);
    // Without a selection, Delete must not fall back on clearing the whole layer.
    window->perform(QStringLiteral("delete"));
    EXPECT_FALSE(undoOf(window).canUndo()) << "nothing selected: nothing to delete";

    selectRect(model, QRectF(0, 0, 10, 10));
    window->perform(QStringLiteral("delete"));
    EXPECT_EQ(undoOf(window).undoActionName(), QStringLiteral("Delete"));
    EXPECT_EQ(canvasPixel(model.activeLayer().pixelImage(), 5, 5).alpha(), 0);

    ToolSettings::shared()->setTool(Tool::brush);
    window->perform(QStringLiteral("startMoving"));
    EXPECT_EQ(ToolSettings::shared()->tool(), Tool::move);
    ASSERT_TRUE(model.floating);
    EXPECT_EQ(undoOf(window).undoActionName(), QStringLiteral("Move Selection"));

    // Already floating: the tool still switches, the model lifts nothing more.
    ToolSettings::shared()->setTool(Tool::brush);
    // The history already holds the lift from above. An unchanged list means that the second call
    // added no further Move Selection.
    const QStringList before = undoNames(undoOf(window));
    window->perform(QStringLiteral("startMoving"));
    EXPECT_EQ(ToolSettings::shared()->tool(), Tool::move);
    EXPECT_EQ(undoNames(undoOf(window)), before);
}

} // namespace

namespace {

// Run only as the second process of CopyLeavesExactlyPNGAndTIFFForAnotherProcess: reads the X
// clipboard and reports what it holds.
TEST(ClipboardReader, ReportsTheFormats)
{
    // An ordinary run of all tests meets this one as well, so it skips unless the parent process
    // set the variable.
    if (qEnvironmentVariable("KOLVANE_TEST_CLIPBOARD_READER") != QLatin1String("1"))
        GTEST_SKIP() << "runs in the child process of CopyLeavesExactlyPNGAndTIFFForAnotherProcess";
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_TRUE(data);
    QStringList formats = data->formats();
    // The parent looks for this line by its prefix, so the text formats= and the commas are an
    // agreement between the two tests.
    std::printf("formats=%s\n", qPrintable(formats.join(QLatin1Char(','))));
    Result<DecodedPicture> png = decodePicture(data->data(QStringLiteral("image/png")));
    Result<DecodedPicture> tiff = decodePicture(data->data(QStringLiteral("image/tiff")));
    // A picture that fails to decode is reported as 0x0, so the parent's comparison fails and its
    // message shows which of the two was bad.
    std::printf("png=%dx%d tiff=%dx%d\n", png ? png->frames.first().image.width() : 0,
                png ? png->frames.first().image.height() : 0, tiff ? tiff->frames.first().image.width() : 0,
                tiff ? tiff->frames.first().image.height() : 0);
}

TEST_F(EditorUnderX11, CopyLeavesExactlyPNGAndTIFFForAnotherProcess)
{
    // Set before the untitled window is made, because the new document takes its picture from
    // here.
    ImageDocument::nextImage = TestImages::filled(64, 48, Qt::red);
    EditorWindowController *window = untitledShown(QSize(64, 48));
    ASSERT_TRUE(window);
    window->perform(QStringLiteral("copy"));

    // This process owns the X selection: it must go on answering while the other one reads.
    QProcess reader;
    // Starts from this process's environment so that the child finds the same display, and with it
    // the same clipboard.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOLVANE_TEST_CLIPBOARD_READER"), QStringLiteral("1"));
    reader.setProcessEnvironment(environment);
    // The child is this same test program, filtered down to the one test that reads the clipboard.
    reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ClipboardReader.ReportsTheFormats")});
    ASSERT_TRUE(reader.waitForStarted());
    // qWaitFor keeps the event loop running, which is how requests for the selection get answered.
    // A blocking wait on the process would leave the reader waiting for data that this process
    // never sends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 60000));
    const QString output = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_EQ(reader.exitCode(), 0) << output.toStdString();
    const QStringList lines = output.split(QLatin1Char('\n'));
    // The output also holds the test framework's own lines, so the report is found by its prefix
    // and not by its position.
    const auto formats = std::find_if(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith("formats="); });
    ASSERT_NE(formats, lines.end()) << output.toStdString();
    // The selection protocol's own targets, and the image form Qt's reading side makes of any
    // picture type it reads, are not content this process offered. Had it written Qt's image,
    // every type Qt can write would be listed here.
    const QStringList notContent{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "application/x-qt-image"};
    QStringList offered;
    // Skips the eight characters of formats= and keeps the list behind them.
    for (const QString &format : formats->mid(8).split(QLatin1Char(',')))
        if (!notContent.contains(format))
            offered.append(format);
    // Sorted because only the set of formats matters here; their order is checked within one
    // process by the Copy test above.
    offered.sort();
    EXPECT_EQ(offered, QStringList({"image/png", "image/tiff"}));
    EXPECT_TRUE(output.contains(QStringLiteral("png=64x48 tiff=64x48"))) << output.toStdString();
}

} // namespace

namespace {

// Run only as the second process of APictureCopiedInAnotherProgramPastesIntoTheWindow: puts a
// picture on the X clipboard and answers for it until told to stop.
TEST(ClipboardWriter, OffersAPicture)
{
    // One variable does two jobs: its presence lets the test run, and its value names the file
    // whose appearance tells it to stop.
    const QString stopFile = qEnvironmentVariable("KOLVANE_TEST_CLIPBOARD_WRITER");
    if (stopFile.isEmpty())
        GTEST_SKIP() << "runs in the child process of APictureCopiedInAnotherProgramPastesIntoTheWindow";
    // A picture without symmetry, so one that arrived mirrored or upside down would not match in
    // the parent.
    QImage picture = TestImages::asymmetric(300, 200);
    Result<QByteArray> png = encodePicture({TimedImage{picture, 0.1}}, 0, PictureType::png(), std::nullopt, 1);
    ASSERT_TRUE(png);
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), *png);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    std::printf("ready\n");
    // Standard output is a pipe here and therefore buffered. Without the flush the word would stay
    // in this process until it exits, and the parent is waiting for it before it pastes.
    std::fflush(stdout);
    // The X clipboard holds no copy of the data: its owner hands it over on request. So this
    // process has to stay alive with its event loop running until the parent has pasted. The time
    // limit ends it even if the stop file never comes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(stopFile); }, 60000));
}

TEST_F(EditorUnderX11, APictureCopiedInAnotherProgramPastesIntoTheWindow)
{
    TestPalettes::ScopedAppPalette scoped(TestPalettes::light());
    ImageDocument::nextImage = TestImages::filled(800, 600, QColor(240, 236, 228));
    EditorWindowController *window = untitledShown(QSize(800, 600));
    ASSERT_TRUE(window);

    // A fresh folder means that no stop file from an earlier run can end the writer before the
    // paste.
    const QString stopFile = TestImages::freshFolder(QStringLiteral("writer")) + QStringLiteral("/stop");
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOLVANE_TEST_CLIPBOARD_WRITER"), stopFile);
    writer.setProcessEnvironment(environment);
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ClipboardWriter.OffersAPicture")});
    // The paste must not start before the writer owns the clipboard. The wait also ends when the
    // writer exits early, so a failed start shows up at once instead of after a minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.readAllStandardOutput().contains("ready") || writer.state() == QProcess::NotRunning; }, 60000));

    window->perform(QStringLiteral("paste"));
    CanvasModel &model = *window->imageDocument()->canvas();
    ASSERT_TRUE(model.floating);
    // The whole canvas is visible, so the picture goes to its top-left: 600 - 200 = 400 for the
    // lower edge.
    EXPECT_EQ(model.floating->rect, QRectF(0, 400, 300, 200)) << "at the top-left of the whole canvas";
    EXPECT_TRUE(TestImages::imagesNear(model.floating->image, TestImages::asymmetric(300, 200)));
    EXPECT_EQ(ToolSettings::shared()->tool(), Tool::move);
    turn();
    QTest::qWait(100);
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    // A screenshot is saved only when a folder is named in the environment; the test's result does
    // not depend on it.
    if (!folder.isEmpty())
        window->frame()->grab().save(QDir(folder).filePath(QStringLiteral("paste-x11@1x.png")));

    QFile stop(stopFile);
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    // The file stays empty, since its existence alone is the signal.
    stop.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return writer.state() == QProcess::NotRunning; }, 60000));
    // The writer is a test run of its own, so an exit code of 0 also says that its checks passed,
    // among them that it saw the stop file in time.
    EXPECT_EQ(writer.exitCode(), 0);
}

} // namespace
