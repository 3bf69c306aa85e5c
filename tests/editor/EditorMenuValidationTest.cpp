// Menu validation on a real window: what may be chosen, and the titles and ticks items show.
#include "EditorCommandFixture.h"
#include "ScriptedPlayback.h"

#include "canvas/CanvasView.h"
#include "editor/ActionPayload.h"
#include "files/MetadataStore.h"
#include "objects/ColorString.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/MetadataOps.h"
#include "platform/windows/WindowFrame.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <memory>

namespace {

// What validation gave an item.
struct Shown {
    bool enabled = false;
    QString title;  // empty: left as it was
    // Empty means validation said nothing about a tick, which differs from false, an item shown
    // unticked.
    std::optional<bool> checked;
    // Compares all three fields, so an expectation also states which of title and tick were left
    // alone.
    bool operator==(const Shown &) const = default;
};

// GoogleTest prints both sides of a failed comparison through this.
std::ostream &operator<<(std::ostream &out, const Shown &shown)
{
    return out << (shown.enabled ? "enabled" : "disabled") << " \"" << shown.title.toStdString() << "\" "
               << (shown.checked ? (*shown.checked ? "ticked" : "unticked") : "no tick");
}

// The text given continues an open rdf:Description tag, so it must bring attributes and close the
// element itself, as photoshop:City="Lyon"/> does. The prefixes exif, photoshop, dc and
// Iptc4xmpCore are declared here; another one would have to be declared in the text.
std::optional<ImageMetadata> metadataWith(const char *description)
{
    return ImageMetadata::fromXmpPacket(
        QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                   "<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
                   "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                   "xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\" ") +
        description + "</rdf:RDF></x:xmpmeta>");
}

class EditorMenuValidation : public EditorCommandFixture {
protected:
    // Asks a real window about a freshly made item and gathers its answer into one value to
    // compare. Without a window in the last argument it asks the fixture's own.
    Shown validate(const char *selector, std::optional<int> tag = std::nullopt, const QVariant &data = {},
                   bool targeted = false, EditorWindowController *on = nullptr)
    {
        std::unique_ptr<QAction> item(ActionPayload::make(QString::fromLatin1(selector), nullptr, tag));
        // Data is set only when given, so a case can also test an item that carries no payload.
        if (data.isValid())
            item->setData(data);
        ItemUpdate update;
        Shown shown;
        shown.enabled = (on ? on : window)->validateMenu(*item, targeted, update);
        // A title left alone becomes an empty string, which on() and off() expect by default.
        shown.title = update.title.value_or(QString());
        shown.checked = update.checked;
        return shown;
    }
    Shown validateText(const char *selector, const QString &text) { return validate(selector, std::nullopt, text); }
    static Shown on(const char *title = "", std::optional<bool> checked = std::nullopt)
    {
        // Read as UTF-8 because some titles hold a degree sign.
        return Shown{true, QString::fromUtf8(title), checked};
    }
    static Shown off(const char *title = "", std::optional<bool> checked = std::nullopt)
    {
        return Shown{false, QString::fromUtf8(title), checked};
    }
};

TEST_F(EditorMenuValidation, AVideoLeavesOnlyItsCommandsAndTheEditThisFrameItem)
{
    // With false the playback does not become ready by itself; the test decides when, through
    // becomeReady.
    ScriptedPlaybacks playbacks(false);
    const QString movie = writeFile(QStringLiteral("clip.mp4"), "movie");
    EditorWindowController *video = videoWindow(QUrl::fromLocalFile(movie));
    ASSERT_TRUE(video);
    ASSERT_TRUE(video->status().video());

    struct Case {
        const char *selector;
        Shown expected;
    };
    // Before the video is ready, Combine Down already carries its video title but is disabled.
    // Choosing a tool and the grid stay enabled, while commands that change, export or share the
    // picture are off.
    const Case waiting[] = {
        {"cut", off()},           {"newLayer", off()},         {"exportImage", off()},     {"cropToSelection", off()},
        {"addToPhotos", off()},   {"share", off()},            {"chooseTool", on("", false)}, {"toggleGrid", on("", false)},
        {"combineDown", off("Edit This Frame")}, {"videoPlayPause", off()}, {"editThisFrame", off()},
        {"showMetadata", on()},   {"toggleMaximize", on("Maximize (Fill Screen)")},
    };
    for (const Case &c : waiting)
        EXPECT_EQ(validate(c.selector, std::nullopt, {}, false, video), c.expected) << c.selector << " before ready";

    playbacks.last().becomeReady();
    // Being ready enables the frame item and playing. Cutting stays off, as it depends on there
    // being a video at all and not on its state.
    EXPECT_EQ(validate("combineDown", std::nullopt, {}, false, video), on("Edit This Frame"));
    EXPECT_EQ(validate("videoPlayPause", std::nullopt, {}, false, video), on("Play (Space)"));
    playbacks.last().playAt(2);
    EXPECT_EQ(validate("videoPlayPause", std::nullopt, {}, false, video), on("Pause (Space)"));
    EXPECT_EQ(validate("cut", std::nullopt, {}, false, video), off());

    // A picture shown in the window ends the video.
    PictureFile still;
    // No file is written at this path; the snapshot carries the pixels.
    still.url = QUrl::fromLocalFile(path(QStringLiteral("a.png")));
    still.type = QStringLiteral("public.png");
    still.snapshot = CanvasSnapshot::fromImages({TimedImage{TestImages::filled(40, 30, Qt::red), 0.1}}, 0);
    video->showPicture(still);
    ASSERT_FALSE(video->status().video());
    // The title is back to the one for pictures, and the item is off because the new picture has
    // nothing below its only layer.
    EXPECT_EQ(validate("combineDown", std::nullopt, {}, false, video), off("Combine Down")) << "one layer";
    EXPECT_EQ(validate("videoPlayPause", std::nullopt, {}, false, video), off());
}

TEST_F(EditorMenuValidation, TheAdjustCardLeavesItsOwnCommandsWithoutTitlesOrTicks)
{
    // While adjusting, validation answers with enabled or disabled only. A bare on() therefore
    // demands that neither title nor tick was set, even for items that normally have one.
    status().setAdjusting(true);
    EXPECT_EQ(validate("toggleZoomToFit"), on()) << "enabled, its tick not refreshed";
    EXPECT_EQ(validate("toggleMaximize"), on()) << "keeps its previous title";
    EXPECT_EQ(validate("invertColors"), on());
    EXPECT_EQ(validate("zoomIn"), on());
    EXPECT_EQ(validate("newLayer"), off());
    EXPECT_EQ(validate("copy"), off());
    EXPECT_EQ(validate("toggleGrid"), off());
    EXPECT_EQ(validate("addToPhotos"), off());
    EXPECT_EQ(validate("share"), off());
    // Pins the size of the list: whoever adds or removes a command of the card has to change this
    // number too.
    EXPECT_EQ(EditorWindowController::adjustCardActions().size(), 11);
    status().setAdjusting(false);
    // The tick returns with the normal validation; it is true because SetUp turned zoom to fit on.
    EXPECT_EQ(validate("toggleZoomToFit"), on("", true));
    EXPECT_EQ(validate("addToPhotos"), on());
    EXPECT_EQ(validate("share"), on());
}

TEST_F(EditorMenuValidation, TextBeingTypedInTheWindowDisablesBothFills)
{
    EXPECT_EQ(validate("fillWithPrimary"), on());
    // A child of the editor's window, so the focus lies inside the window but outside the canvas.
    auto *field = new QLineEdit(window->window());
    field->show();
    field->setFocus();
    // Focus takes effect only in an active window, so the check has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->frame()));
    EXPECT_EQ(validate("fillWithPrimary"), off());
    EXPECT_EQ(validate("fillWithSecondary"), off());
    EXPECT_EQ(validate("newLayer"), on());
    // Giving the focus back to the canvas is enough to enable the fills; the field still exists at
    // this point.
    window->canvasView()->setFocus();
    EXPECT_EQ(validate("fillWithSecondary"), on());
    delete field;
}

TEST_F(EditorMenuValidation, OnlyATargetedCopySaysWhatItCopies)
{
    EXPECT_EQ(validate("copy"), on()) << "the main menu's keeps \"Copy\"";
    // With nothing selected, a targeted copy takes the layer and says so. Selected objects or a
    // selected area give the plain title.
    EXPECT_EQ(validate("copy", std::nullopt, {}, true), on("Copy Layer"));
    const MarkObject box = addBox(QRectF(10, 10, 20, 20), Qt::red);
    model().selectObjects({box.id});
    EXPECT_EQ(validate("copy", std::nullopt, {}, true), on("Copy"));
    model().selectObjects({});
    // Both the list and the single object ID are cleared, so that only the rectangle can account
    // for the next title.
    model().setSelectedObjectID(std::nullopt);
    selectRect(model(), QRectF(0, 0, 50, 50));
    EXPECT_EQ(validate("copy", std::nullopt, {}, true), on("Copy"));
    EXPECT_EQ(validate("copy"), on());
}

TEST_F(EditorMenuValidation, FrameCommandsNeedTwoFrames)
{
    const char *selectors[] = {"togglePlay", "nextFrame", "previousFrame", "deleteFrame", "toggleOnionSkin"};
    // Turned on first to show that the tick follows the setting even while the item is disabled.
    settings().setOnionSkin(true);
    for (const char *selector : selectors)
        EXPECT_FALSE(validate(selector).enabled) << selector;
    EXPECT_EQ(validate("togglePlay"), off("Play Animation"));
    EXPECT_EQ(validate("toggleOnionSkin"), off("", true));
    // Needs two frames and also a frame with more than one layer. The checks below meet these one
    // at a time: still off after the second frame, on after the new layer.
    EXPECT_EQ(validate("combineEveryFrame"), off());

    model().addFrame(false);
    for (const char *selector : selectors)
        EXPECT_TRUE(validate(selector).enabled) << selector;
    EXPECT_EQ(validate("toggleOnionSkin"), on("", true));
    settings().setOnionSkin(false);
    EXPECT_EQ(validate("toggleOnionSkin"), on("", false));
    EXPECT_EQ(validate("combineEveryFrame"), off()) << "one layer in each frame";
    model().newLayer();
    EXPECT_EQ(validate("combineEveryFrame"), on());

    // Started on the canvas and not through the command, so the title is shown to follow the
    // playback itself.
    window->canvasView()->togglePlay();
    EXPECT_EQ(validate("togglePlay"), on("Stop Animation"));
    window->canvasView()->stopPlaying();
    EXPECT_EQ(validate("togglePlay"), on("Play Animation"));
}

TEST_F(EditorMenuValidation, BrowsingFollowsThePlaceInTheFolder)
{
    struct Case {
        bool viewing;
        std::optional<EditorStatus::Place> place;
        bool previous;  // previousPicture and firstPicture
        bool next;      // nextPicture and lastPicture
    };
    // The index counts from 1. At 1 of 5 there is nothing before, at 5 of 5 nothing after, and at
    // 1 of 1 neither. Without a place, or outside viewer mode, all four commands are off, even at
    // 3 of 5.
    const Case cases[] = {
        {true, EditorStatus::Place{1, 5}, false, true}, {true, EditorStatus::Place{5, 5}, true, false},
        {true, EditorStatus::Place{3, 5}, true, true},  {true, std::nullopt, false, false},
        {false, EditorStatus::Place{3, 5}, false, false}, {true, EditorStatus::Place{1, 1}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewing << " " << (c.place ? c.place->index : 0));
        status().setViewing(c.viewing);
        status().setPlace(c.place);
        EXPECT_EQ(validate("previousPicture").enabled, c.previous);
        EXPECT_EQ(validate("firstPicture").enabled, c.previous);
        EXPECT_EQ(validate("nextPicture").enabled, c.next);
        EXPECT_EQ(validate("lastPicture").enabled, c.next);
    }
}

TEST_F(EditorMenuValidation, ViewerModeNeedsASourceAndNoVideo)
{
    status().setViewing(false);
    EXPECT_EQ(validate("toggleViewer"), on("", false)) << "a file, not edited";
    // An edit blocks entering viewer mode, but not leaving it: the same edited document gives an
    // enabled, ticked item once viewing is on.
    model().newLayer();
    turn();
    ASSERT_TRUE(document().isDocumentEdited());
    EXPECT_EQ(validate("toggleViewer"), off("", false));
    status().setViewing(true);
    EXPECT_EQ(validate("toggleViewer"), on("", true));
    // Set directly on the document, so no playback is involved; it is removed again before the
    // next check.
    document().video = VideoSource{document().fileURL(), QSizeF(10, 10), 1, 30};
    EXPECT_EQ(validate("toggleViewer"), off("", true)) << "never with a video, even in viewer mode";
    document().video.reset();
    // Compared with the window's own answer and not a fixed value, so the two cannot drift apart.
    EXPECT_EQ(validate("goBack").enabled, window->canGoBack());
}

TEST_F(EditorMenuValidation, StripLocationLooksForPlaceTags)
{
    struct Case {
        const char *name;
        const char *description;
        bool location;
    };
    // "Quay" appears both as a sublocation and as a headline, and only the first counts: the tag
    // decides, not its text.
    const Case cases[] = {
        {"a city alone", "photoshop:City=\"Lyon\"/>", true},
        {"a GPS path", "exif:GPSAltitude=\"12/1\"/>", true},
        {"a sublocation", "Iptc4xmpCore:Location=\"Quay\"/>", true},
        {"descriptive tags", "photoshop:Headline=\"Quay\" dc:format=\"image/png\"/>", false},
    };
    MetadataStore &store = *document().metadata();
    // Without metadata there is nothing to strip, so both commands are off.
    EXPECT_EQ(validate("stripMetadata"), off());
    EXPECT_EQ(validate("stripLocation"), off());
    for (const Case &c : cases) {
        // Each case replaces the whole store, so no tag of the case before is left to count.
        store.setValue(metadataWith(c.description));
        ASSERT_TRUE(store.value()) << c.name;
        EXPECT_EQ(validate("stripLocation").enabled, c.location) << c.name;
        EXPECT_EQ(validate("stripMetadata"), on()) << c.name;
    }
}

TEST_F(EditorMenuValidation, LocationTagsByPathOrLocalName)
{
    struct Case {
        const char *path;
        bool location;
    };
    // City counts with or without a prefix, but only as a whole name in this spelling: Cityscape
    // and city do not match. GPS counts anywhere in the local name, so kvp:MyGPSNote matches. A
    // path with a further part, such as photoshop:State:Extra, does not.
    const Case cases[] = {
        {"photoshop:City", true},  {"Iptc4xmpCore:CountryCode", true}, {"exif:GPSLatitude", true},
        {"kvp:MyGPSNote", true},   {"City", true},                     {"photoshop:Cityscape", false},
        {"dc:title", false},       {"kvp:city", false},                {"photoshop:State:Extra", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasLocationMetadata({MetadataItem{QString::fromLatin1(c.path), {}, false}}),
                  c.location)
            << c.path;
    EXPECT_FALSE(hasLocationMetadata({}));
}

TEST_F(EditorMenuValidation, ObjectCommandsNeedTheirObjects)
{
    EXPECT_EQ(validate("selectAllObjects"), off());
    EXPECT_EQ(validate("bakeObjects"), off());
    const MarkObject a = addBox(QRectF(0, 0, 10, 10), Qt::red);
    const MarkObject b = addBox(QRectF(20, 0, 10, 10), Qt::green);
    const MarkObject c = addBox(QRectF(40, 0, 10, 10), Qt::blue);
    EXPECT_EQ(validate("selectAllObjects"), on());
    EXPECT_EQ(validate("bakeObjects"), on());
    // The three boxes still exist; only the layer's visibility changed.
    model().activeLayer().visible = false;
    EXPECT_EQ(validate("selectAllObjects"), off()) << "a hidden layer's objects";
    model().activeLayer().visible = true;

    EXPECT_EQ(validate("alignObjects", 0), off());
    EXPECT_EQ(validate("copyStyle"), off());
    EXPECT_EQ(validate("saveStampShape"), off());
    model().selectObjects({a.id, b.id});
    EXPECT_EQ(validate("alignObjects", 0), on());
    // Two objects can be aligned, but spacing needs a third, since two have a single gap with
    // nothing to make equal to it.
    EXPECT_EQ(validate("spaceObjects", 1), off()) << "two objects";
    EXPECT_EQ(validate("copyStyle"), on());
    EXPECT_EQ(validate("saveStampPicture"), on());
    // SetUp does not reset the copied style, so one left by another test is cleared here first.
    settings().setCopiedStyle(std::nullopt);
    EXPECT_EQ(validate("pasteStyle"), off());
    // Any object serves as the copied style.
    settings().setCopiedStyle(a);
    EXPECT_EQ(validate("pasteStyle"), on());
    model().selectObjects({a.id, b.id, c.id});
    EXPECT_EQ(validate("spaceObjects", 1), on());

    // The last object is in front already; tags past 3 order nothing.
    model().selectObjects({c.id});
    EXPECT_EQ(validate("orderObjects", 0), off());
    EXPECT_EQ(validate("orderObjects", 3), on());
    EXPECT_EQ(validate("orderObjects", 4), off());
    EXPECT_EQ(validate("orderObjects", -1), off());
}

TEST_F(EditorMenuValidation, LayerCommandsFollowTheLayers)
{
    EXPECT_EQ(validate("deleteLayer"), off());
    EXPECT_EQ(validate("combineAll"), off());
    // The title is given even while the item is off, because a video replaces it with another one.
    EXPECT_EQ(validate("combineDown"), off("Combine Down"));
    EXPECT_EQ(validate("layerUp"), off());
    EXPECT_EQ(validate("layerDown"), off());
    // The new layer lies on top and becomes the active one, so it can go down but not up.
    model().newLayer();
    EXPECT_EQ(validate("deleteLayer"), on());
    EXPECT_EQ(validate("combineDown"), on("Combine Down"));
    EXPECT_EQ(validate("layerDown"), on());
    EXPECT_EQ(validate("layerUp"), off());
    EXPECT_EQ(validate("combineVisible"), on());
    // The front of the list is the bottom layer. Hiding it leaves one visible layer, too few to
    // combine, and takes away the target of Combine Down.
    model().layers.front()->visible = false;
    EXPECT_EQ(validate("combineDown"), off("Combine Down")) << "the layer below is hidden";
    EXPECT_EQ(validate("combineVisible"), off());
    model().layers.front()->visible = true;
    EXPECT_EQ(validate("combineSelected"), off());
    // Layers must be ticked for this command; being visible was not enough above.
    model().setCheckedLayers({model().layers[0]->id, model().layers[1]->id});
    EXPECT_EQ(validate("combineSelected"), on());
}

TEST_F(EditorMenuValidation, SelectionCommandsAndTheirTitles)
{
    struct Case {
        const char *selector;
        Shown without;
        Shown with;  // a rectangle selected
    };
    // The same table is checked twice, before and after a rectangle is selected. The first four
    // commands need a selection, the move, turn and flip commands only change their title, and the
    // last two stay enabled without one.
    const Case cases[] = {
        {"cut", off(), on()},
        {"delete", off(), on()},
        {"deselect", off(), on()},
        {"cropToSelection", off(), on()},
        {"startMoving", on("Move Layer"), on("Move Selection")},
        {"rotateCW", on("Rotate Image Right"), on("Rotate Selection Right")},
        {"rotateCCW", on("Rotate Image Left"), on("Rotate Selection Left")},
        {"rotate180", on("Rotate Image 180°"), on("Rotate Selection 180°")},
        {"flipHorizontal", on("Flip Image Horizontally"), on("Flip Selection Horizontally")},
        {"flipVertical", on("Flip Image Vertically"), on("Flip Selection Vertically")},
        {"selectAll", on(), on()},
        {"invertSelection", on(), on()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validate(c.selector), c.without) << c.selector;
    selectRect(model(), QRectF(10, 10, 50, 50));
    for (const Case &c : cases)
        EXPECT_EQ(validate(c.selector), c.with) << c.selector << " with a selection";
    // A floating selection counts as a selection.
    model().liftSelection(true);
    // Without a floating selection the two checks below would only repeat the table.
    ASSERT_TRUE(model().floating);
    EXPECT_EQ(validate("rotateCW"), on("Rotate Selection Right"));
    EXPECT_EQ(validate("deselect"), on());
}

TEST_F(EditorMenuValidation, PasteFollowsWhatTheClipboardOffers)
{
    struct Case {
        const char *format;
        bool picture;
    };
    const Case cases[] = {{"image/png", true}, {"image/tiff", true}, {"image/jpeg", true}, {"text/plain", false}};
    for (const Case &c : cases) {
        auto *data = new QMimeData;
        // A single letter is no picture in any of these formats, so the answer has to come from
        // the format's name without decoding the data.
        data->setData(QString::fromLatin1(c.format), "x");
        // The clipboard takes ownership of the data, so it is not deleted here.
        QApplication::clipboard()->setMimeData(data);
        for (const char *selector : {"paste", "pasteHere", "pasteAsNewLayer"})
            EXPECT_EQ(validate(selector).enabled, c.picture) << c.format << " " << selector;
    }
}

TEST_F(EditorMenuValidation, CropNeedsAFrameThatIsNotTheWholePicture)
{
    EXPECT_EQ(validate("applyCrop"), off());
    settings().setTool(Tool::crop);
    turn();
    // Whether a crop frame already exists is the canvas's business; the item only has to agree
    // with it.
    EXPECT_EQ(validate("applyCrop").enabled, window->canvasView()->hasCrop());
}

TEST_F(EditorMenuValidation, TicksCompareTheItemsPayloadExactly)
{
    settings().setTool(Tool::brush);
    settings().setSize(12);
    settings().setShapeStyle(ShapeStyle::fill);
    settings().setPrimary(QColor(255, 0, 0));
    // Alpha 128 is hexadecimal 80 and is written last, so this colour matches #0000FF80 below. The
    // opaque primary has no alpha digits and is plain #FF0000.
    settings().setSecondary(QColor(0, 0, 255, 128));
    settings().setBackStyle(BackStyle::rounded);
    settings().setCropShape(CropShape::square);
    settings().setPanelOnRight(true);
    struct Case {
        const char *selector;
        std::optional<int> tag;
        QVariant data;
        Shown expected;
    };
    // Read back from the settings, so the payload equals the current stamp whichever that is.
    const StampArt stamp = settings().stamp();
    // Value and kind must both match. "Brush" and "#ff0000" fail on case, 7 fails as a number
    // where a name is expected, and the text "1" fails where the side is read from the tag. None
    // of these disables its item. The fill style is ticked yet disabled because the brush has no
    // shape style.
    const Case cases[] = {
        {"chooseTool", std::nullopt, QStringLiteral("brush"), on("", true)},
        {"chooseTool", std::nullopt, QStringLiteral("Brush"), on("", false)},
        {"chooseTool", std::nullopt, 7, on("", false)},
        {"chooseTool", std::nullopt, {}, on("", false)},
        {"chooseSize", 12, {}, on("", true)},
        {"chooseSize", 13, {}, on("", false)},
        {"chooseShapeStyle", std::nullopt, QStringLiteral("fill"), off("", true)},
        {"chooseLeftColor", std::nullopt, QStringLiteral("#FF0000"), on("", true)},
        {"chooseLeftColor", std::nullopt, QStringLiteral("#ff0000"), on("", false)},
        {"chooseLeftColor", std::nullopt, QStringLiteral("FF0000"), on("", false)},
        {"chooseRightColor", std::nullopt, QStringLiteral("#0000FF80"), on("", true)},
        {"chooseBackStyle", std::nullopt, QStringLiteral("rounded"), on("", true)},
        {"chooseCropShape", std::nullopt, QStringLiteral("square"), on("", true)},
        {"chooseCropShape", std::nullopt, QStringLiteral("free"), on("", false)},
        {"chooseStamp", std::nullopt, QVariant::fromValue(stamp), on("", true)},
        {"chooseStamp", std::nullopt, QString(), on("", false)},
        {"choosePanelSide", 1, {}, on("", true)},
        {"choosePanelSide", 0, {}, on("", false)},
        {"choosePanelSide", std::nullopt, QStringLiteral("1"), on("", false)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validate(c.selector, c.tag, c.data), c.expected)
            << c.selector << " " << c.data.toString().toStdString() << " " << c.tag.value_or(-1);

    // Sizes and styles follow the active tool.
    settings().setTool(Tool::hand);
    // The hand has no size, so the item is off and 12, ticked for the brush, is no longer ticked.
    EXPECT_EQ(validate("chooseSize", 12), off("", false));
    settings().setTool(Tool::rectangle);
    EXPECT_EQ(validate("chooseShapeStyle", std::nullopt, QStringLiteral("fill")), on("", true));
    settings().setTool(Tool::stamp);
    settings().setStampStyle(ShapeStyle::outline);
    // The shape style was set to fill above, so a tick on outline shows that the stamp's own style
    // is compared.
    EXPECT_EQ(validate("chooseShapeStyle", std::nullopt, QStringLiteral("outline")), on("", true)) << "the stamp style";
}

TEST_F(EditorMenuValidation, SettingTogglesAreTickedByTheirSettings)
{
    struct Case {
        const char *selector;
        // Getter and setter as member pointers, so one loop can drive every setting in the table.
        bool (ToolSettings::*get)() const;
        void (ToolSettings::*set)(bool);
    };
    const Case cases[] = {
        {"toggleShadow", &ToolSettings::hasShadow, &ToolSettings::setHasShadow},
        {"toggleKeepObjects", &ToolSettings::keepsObjects, &ToolSettings::setKeepsObjects},
        {"toggleStripOnSave", &ToolSettings::stripOnSave, &ToolSettings::setStripOnSave},
        {"toggleAutoHide", &ToolSettings::autoHide, &ToolSettings::setAutoHide},
        {"toggleFullViewOnStart", &ToolSettings::fullViewOnStart, &ToolSettings::setFullViewOnStart},
        {"toggleSnaps", &ToolSettings::snaps, &ToolSettings::setSnaps},
        {"toggleStartInViewer", &ToolSettings::startInViewer, &ToolSettings::setStartInViewer},
        {"toggleReverseBrowsing", &ToolSettings::reverseBrowsing, &ToolSettings::setReverseBrowsing},
        {"toggleZoomToFit", &ToolSettings::zoomToFit, &ToolSettings::setZoomToFit},
        {"toggleShrinkToFit", &ToolSettings::shrinkToFit, &ToolSettings::setShrinkToFit},
        {"toggleGrid", &ToolSettings::showGrid, &ToolSettings::setShowGrid},
    };
    for (const Case &c : cases)
        for (bool value : {true, false}) {
            (settings().*c.set)(value);
            EXPECT_EQ(validate(c.selector), on("", value)) << c.selector;
        }
    // Kept apart from the table because this tick comes from the window's status and not from the
    // settings.
    for (bool value : {true, false}) {
        status().setFocused(value);
        EXPECT_EQ(validate("toggleFocus"), on("", value));
    }
}

TEST_F(EditorMenuValidation, PanelTitlesFollowThePeeksWhileThePanelsAreHidden)
{
    status().setFocused(false);
    status().setSideOpen(true);
    status().setToolbarOpen(false);
    EXPECT_EQ(validate("toggleSidePanel"), on("Hide Side Panel"));
    EXPECT_EQ(validate("toggleToolBar"), on("Show Tool Bar"));
    // Each peek is set opposite to its docked panel: the side is open but not peeking, the tool
    // bar closed but peeking. Titles still read from the docked state would come out the wrong way
    // round.
    status().setFocused(true);
    status().sidePeek = false;
    status().toolPeek = true;
    EXPECT_EQ(validate("toggleSidePanel"), on("Show Side Panel")) << "the peek, not the docked panel";
    EXPECT_EQ(validate("toggleToolBar"), on("Hide Tool Bar"));
    status().sidePeek = true;
    EXPECT_EQ(validate("toggleSidePanel"), on("Hide Side Panel"));
}

TEST_F(EditorMenuValidation, FullScreenDisablesMaximizeAndRetitlesFullView)
{
    EXPECT_EQ(validate("toggleMaximize"), on("Maximize (Fill Screen)"));
    EXPECT_EQ(validate("toggleFullScreenFocus"), on("Full View in Full Screen"));
    window->toggleMaximize(nullptr);
    EXPECT_EQ(validate("toggleMaximize"), on("Restore Window Size"));
    // Restores the window first, so that full screen is not entered from a maximized window.
    window->toggleMaximize(nullptr);
    window->frame()->showFullScreen();
    turn();
    ASSERT_TRUE(window->frame()->isFullScreen());
    EXPECT_FALSE(validate("toggleMaximize").enabled);
    // Full screen alone does not change this title; it takes Full View as well.
    EXPECT_EQ(validate("toggleFullScreenFocus"), on("Full View in Full Screen"));
    status().setFocused(true);
    EXPECT_EQ(validate("toggleFullScreenFocus"), on("Leave Full View and Full Screen"));
    // The test leaves Full View on, so the title changes back because full screen has ended.
    window->frame()->showNormal();
    turn();
    EXPECT_EQ(validate("toggleFullScreenFocus"), on("Full View in Full Screen"));
}

TEST_F(EditorMenuValidation, AnItemWithoutAnActionIsEnabledAndValidationChangesNothing)
{
    // An empty or unknown action is not this window's to refuse, so it stays enabled with its
    // title and tick untouched.
    EXPECT_EQ(validate(""), on());
    EXPECT_EQ(validate("someCommandNobodyHas"), on()) << "any other action";
    selectRect(model(), QRectF(0, 0, 50, 50));
    const CanvasSnapshot before = model().snapshot();
    const int tool = int(settings().tool());
    // Runs validation for every registered action without a payload, which also shows that a
    // missing tag or data does no harm.
    for (const auto &[selector, _] : EditorWindowController::actions().asKeyValueRange())
        (void)validate(selector.toLatin1().constData());
    turn();
    // The one step is the rectangle selected above; validation must add none.
    EXPECT_EQ(steps, 1) << "only the selection";
    EXPECT_EQ(int(settings().tool()), tool);
    EXPECT_EQ(model().snapshot().selection->bounds, before.selection->bounds);
    // Selecting is a discardable step, so even with it the document does not count as edited.
    EXPECT_FALSE(document().isDocumentEdited());
}

} // namespace
