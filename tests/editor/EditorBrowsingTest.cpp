// Viewer mode on real folders: entering and leaving, stepping and its notes, the place, showing
// the next picture in the same window, going back and the context menu's object under the
// pointer.
#include "EditorFixture.h"

#include "canvas/CanvasView.h"
#include "platform/beep/SystemBeep.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "panels/Workbench.h"
#include "platform/UndoManager.h"
#include "platform/windows/FileReveal.h"
#include "platform/windows/WindowFrame.h"
#include "support/OpenedURLs.h"
#include "support/PrivateSessionBus.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "viewer/FolderBrowser.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Steps are signed counts, and the two extremes of int serve as the jumps to either end of the
// folder.
constexpr int first = std::numeric_limits<int>::min();
constexpr int last = std::numeric_limits<int>::max();

class EditorBrowsing : public EditorFixture {
protected:
    void TearDown() override
    {
        // Tests install lambdas that refer to their own locals, and these are gone by now. Both
        // the shell table and the bus are shared by the whole process, so they are reset before
        // the next test can reach them.
        EditorShell::install({});
        FileReveal::useBus(std::nullopt);
        EditorFixture::TearDown();
    }

    // A fresh folder of PNGs with these names, each of its own colour and size.
    QString pictures(const QStringList &names)
    {
        const QString where = TestImages::freshFolder(QStringLiteral("browse"));
        // Size and hue follow from the position in the list, so a test can tell which picture is
        // shown. The fourth name (i = 3) becomes 52 by 36 with hue 159; stepThroughTwelve relies
        // on that width.
        for (int i = 0; i < names.size(); ++i)
            EXPECT_TRUE(TestImages::filled(40 + 4 * i, 30 + 2 * i, QColor::fromHsv((i * 53) % 360, 220, 230))
                            .save(where + QLatin1Char('/') + names[i], "PNG"));
        return where;
    }

    EditorWindowController *openFile(const QString &path)
    {
        // Gives null when the document has no window, so callers assert on the result before using
        // it.
        ImageDocument *document = open(path, true);
        EditorWindowController *window = windowOf(document);
        if (window)
            show(window);
        return window;
    }

    // Lets the listing and the loads arrive.
    static void settle(EditorWindowController *window)
    {
        // One round is not enough, because handling an arrived listing or picture in turn() can
        // start further loads. A failed ASSERT in here leaves only this helper, and the calling
        // test goes on.
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(window->browser().waitUntilIdle(20000));
            turn();
        }
    }

    // The frame's title as the window system shows it.
    static QString shownTitle(EditorWindowController *window) { return window->frame()->windowHandle()->title(); }
    // No note and an empty note look the same here, so tests for the absence of a note ask
    // status() directly.
    static QString note(EditorWindowController *window) { return window->status().note().value_or(QString()); }
    void stepThroughTwelve();
    // NAME@<ratio>x.png of the window's frame; nothing without KOLVANE_SCREENSHOTS.
    static void saveShot(EditorWindowController *window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        const QPixmap pixmap = window->frame()->grab();
        QDir().mkpath(folder);
        // The ratio is rounded to a whole number, so a ratio of 1.5 is saved as @2x.
        pixmap.save(QDir(folder).filePath(name + QStringLiteral("@%1x.png").arg(std::lround(pixmap.devicePixelRatio()))));
    }
    static QString shownName(EditorWindowController *window)
    {
        return window->imageDocument()->fileURL().fileName();
    }
};

} // namespace

// Each way of stepping says where the picture stands when it cannot move: the first, the last
// or the only picture, or that the folder is still being read.
TEST_F(EditorBrowsing, AStepThatCannotMoveNamesTheEndThePictureIsAt)
{
    const QString one = pictures({"only.png"});
    const QString five = pictures({"a.png", "b.png", "c.png", "d.png", "e.png"});
    const QString onlyNote = QStringLiteral("This is the only picture in its folder");
    struct Case {
        const char *name;
        QString file;
        int step;
        QString note;
    };
    // A picture alone in its folder is first and last at once, and its own note takes the place of
    // both end notes for all four steps.
    const QList<Case> cases{
        {"only, next", one + QStringLiteral("/only.png"), 1, onlyNote},
        {"only, previous", one + QStringLiteral("/only.png"), -1, onlyNote},
        {"only, first", one + QStringLiteral("/only.png"), first, onlyNote},
        {"only, last", one + QStringLiteral("/only.png"), last, onlyNote},
        {"first, previous", five + QStringLiteral("/a.png"), -1, QStringLiteral("This is the first picture")},
        {"first, to the first", five + QStringLiteral("/a.png"), first, QStringLiteral("This is the first picture")},
        {"last, next", five + QStringLiteral("/e.png"), 1, QStringLiteral("This is the last picture")},
        {"last, to the last", five + QStringLiteral("/e.png"), last, QStringLiteral("This is the last picture")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindowController *window = openFile(c.file);
        ASSERT_TRUE(window);
        window->setViewerMode(true);
        settle(window);
        // Before the listing is in, a step would give the note about reading the folder instead.
        ASSERT_TRUE(window->browser().isListed());
        // The canvas's keys and wheel, the view tree's buttons and the menu commands.
        const QList<std::function<void()>> ways{
            [&] { window->canvasView()->onBrowse(c.step); },
            [&] { window->workbench()->actions().browse(c.step); },
            [&] {
                // The menu commands carry no step value, so each step is mapped to the command of
                // the same meaning.
                if (c.step == 1)
                    window->perform(QStringLiteral("nextPicture"));
                else if (c.step == -1)
                    window->perform(QStringLiteral("previousPicture"));
                else
                    window->perform(c.step == first ? QStringLiteral("firstPicture") : QStringLiteral("lastPicture"));
            },
        };
        for (const auto &way : ways) {
            // Without clearing, the second and third way would pass on the note left by the first.
            window->status().setNote(std::nullopt);
            way();
            EXPECT_EQ(note(window), c.note);
            // The refused step must not move the browser either.
            EXPECT_EQ(window->browser().target()->fileName(), QFileInfo(c.file).fileName());
        }
        // The next case may use the same file, so this document goes first and every case starts
        // with a new one.
        delete window->imageDocument();
        turn();
    }
}

TEST_F(EditorBrowsing, BeforeTheListingAStepSaysTheFolderIsBeingRead)
{
    // Three pictures, so b.png has a neighbour on both sides and the step is held back by the
    // missing listing alone.
    const QString five = pictures({"a.png", "b.png", "c.png"});
    EditorWindowController *window = openFile(five + QStringLiteral("/b.png"));
    ASSERT_TRUE(window);
    window->setViewerMode(true);
    // The event loop has not turned since viewer mode was entered, so the listing cannot have been
    // delivered yet.
    window->canvasView()->onBrowse(1);
    EXPECT_EQ(note(window), QStringLiteral("Reading the folder\u2026"));
    EXPECT_EQ(window->status().place(), std::nullopt);
    settle(window);
    // Places count from 1: b.png is the second of three.
    EXPECT_EQ(window->status().place(), (EditorStatus::Place{2, 3}));
}

TEST_F(EditorBrowsing, OutsideViewerModeAndOnTheWelcomeCardStepsDoNothing)
{
    const QString three = pictures({"a.png", "b.png", "c.png"});
    EditorWindowController *window = openFile(three + QStringLiteral("/a.png"));
    ASSERT_TRUE(window);
    // Viewer mode was not entered, so the browser has no target; the step leaves it so and writes
    // no note.
    window->canvasView()->onBrowse(1);
    EXPECT_FALSE(window->status().note());
    EXPECT_FALSE(window->browser().target());

    // Must be set before the untitled document is made, as it acts on the next one.
    ImageDocument::nextIsFirstBlank = true;
    EditorWindowController *welcome = windowOf(untitled());
    ASSERT_TRUE(welcome);
    ASSERT_TRUE(welcome->status().isWelcome());
    welcome->browse(1);
    EXPECT_FALSE(welcome->status().note());
}

TEST_F(EditorBrowsing, ViewerModeGivesBackTheToolFromBefore)
{
    const QString three = pictures({"a.png", "b.png", "c.png"});
    EditorWindowController *window = openFile(three + QStringLiteral("/a.png"));
    ASSERT_TRUE(window);
    ToolSettings &settings = *ToolSettings::shared();
    settings.setTool(Tool::brush);
    window->setViewerMode(true);
    // The tool settings are shared, so viewing changes the tool there and has to remember the one
    // it replaced.
    EXPECT_EQ(settings.tool(), Tool::hand);
    EXPECT_TRUE(window->status().viewing());
    // Entering again while viewing keeps the tool from before.
    window->setViewerMode(true);
    // Had the second call stored the current tool, the hand would have replaced the brush here.
    EXPECT_EQ(EditorWindowProbe::toolBeforeViewing(*window), Tool::brush);
    window->setViewerMode(false);
    EXPECT_EQ(settings.tool(), Tool::brush);
    EXPECT_FALSE(window->browser().target());
    EXPECT_EQ(window->status().place(), std::nullopt);
    // The place in the folder leaves the title together with viewer mode.
    EXPECT_EQ(shownTitle(window), QStringLiteral("a.png"));

    window->setViewerMode(true);
    // A tool picked while viewing is the newer choice: leaving keeps the pencil and does not bring
    // back the brush remembered on entering.
    settings.setTool(Tool::pencil);
    turn();
    window->setViewerMode(false);
    EXPECT_EQ(settings.tool(), Tool::pencil);
}

TEST_F(EditorBrowsing, AnEditInViewerModeLeavesIt)
{
    const QString three = pictures({"a.png", "b.png", "c.png"});
    EditorWindowController *window = openFile(three + QStringLiteral("/a.png"));
    ASSERT_TRUE(window);
    window->setViewerMode(true);
    settle(window);
    window->imageDocument()->canvas()->rotateOrFlip(0, QStringLiteral("Rotate"));
    // Closes the undo step by hand, so the checks below see a finished edit without a turn of the
    // event loop.
    window->imageDocument()->undoManager()->closeOpenStep();
    EXPECT_FALSE(window->status().viewing());
    EXPECT_EQ(note(window), QStringLiteral("Edit mode \u00B7 the wheel now zooms"));
    EXPECT_TRUE(window->imageDocument()->isDocumentEdited());
    // An edited picture does not go back into viewer mode.
    ScopedBeepCounter beeps;
    // A refused command shows itself by one beep and an unchanged mode.
    window->perform(QStringLiteral("toggleViewer"));
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_FALSE(window->status().viewing());
}

// With start-in-viewer off a picture opens for editing; a video always opens for watching, and
// cannot leave viewer mode.
TEST_F(EditorBrowsing, AVideoOpensInViewerModeAndStaysThere)
{
    ToolSettings::shared()->setStartInViewer(false);
    const QString folder = pictures({"a.png", "b.png"});
    EditorWindowController *picture = openFile(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->status().viewing());

    // No clip is written to disk: an untitled document is made and then filled with a hand-built
    // PictureFile, whose snapshot has one still of the same 64 by 36 size as the video source.
    Result<std::unique_ptr<Document>> made = controller->makeUntitledDocumentOfType(QStringLiteral("public.png"));
    ASSERT_TRUE(made);
    // A borrowed pointer; the Result owns the document until release() gives it to the controller
    // further down.
    auto *document = qobject_cast<ImageDocument *>(made->get());
    ASSERT_TRUE(document);
    PictureFile video;
    video.url = QUrl::fromLocalFile(folder + QStringLiteral("/clip.mp4"));
    video.type = QStringLiteral("public.mpeg-4");
    video.snapshot = CanvasSnapshot::fromImages({TimedImage{TestImages::filled(64, 36, Qt::darkGray), 0.1}}, 0);
    video.video = VideoSource{video.url, QSizeF(64, 36), 4, 30};
    // Loaded before the window controllers are made, so the window finds a video from the start
    // and opens for watching although start-in-viewer is off.
    document->load(video);
    controller->addDocument(made->release());
    document->makeWindowControllers();
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    show(window);
    EXPECT_TRUE(window->status().viewing());
    // The browser is aimed at the video's own address, so steps can start from it.
    EXPECT_EQ(window->browser().target(), video.url);

    ScopedBeepCounter beeps;
    window->perform(QStringLiteral("toggleViewer"));
    // The beep and the note come together: the command is refused, and the note says why.
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(window->status().viewing());
    EXPECT_EQ(note(window), QStringLiteral("Videos are for watching \u00B7 \u2191 \u2193 go to the other files"));
    EXPECT_EQ(window->goBackTitle(), QStringLiteral("Close the video and show it in its folder in the file manager (Esc)"));
}

TEST_F(EditorBrowsing, GoBackTitles)
{
    const QString folder = pictures({"a.png"});
    EditorWindowController *window = openFile(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->goBackTitle(), QStringLiteral("Close the picture and show it in its folder in the file manager (Esc)"));

    // A video of the photo library.
    ImageDocument *document = window->imageDocument();
    PictureFile video;
    // The address alone makes the difference: one built by PhotoRef leads back to the photo
    // library, a file address to the folder.
    video.url = PhotoRef{QStringLiteral("clip-1"), QStringLiteral("album-7")}.url();
    video.snapshot = CanvasSnapshot::fromImages({TimedImage{TestImages::filled(64, 36, Qt::darkGray), 0.1}}, 0);
    video.video = VideoSource{video.url, QSizeF(64, 36), 4, 30};
    document->load(video);
    // The window was opened on a.png and stays the same one, so the title has to be worked out
    // from what the document holds now.
    EXPECT_EQ(window->goBackTitle(), QStringLiteral("Close the video and go back to the Photos Library (Esc)"));
}

TEST_F(EditorBrowsing, NoAccessToTheFolderIsNoted)
{
    const QString folder = pictures({"a.png"});
    EditorWindowController *window = openFile(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QDir(folder).removeRecursively());  // gone before it is listed
    window->setViewerMode(true);
    settle(window);
    // A listing that fails ends in a note and no place, but does not throw the window out of
    // viewer mode.
    EXPECT_EQ(note(window),
              QStringLiteral("Kolvane may not look into this folder. Check its permissions in the file manager."));
    EXPECT_TRUE(window->status().viewing());
    EXPECT_EQ(window->status().place(), std::nullopt);
}

// The whole road in a real window: opened through the document controller into viewer mode, a
// step shows the next picture in the same window, unedited and without undo steps.
void EditorBrowsing::stepThroughTwelve()
{
    // Has to be set before the file is opened, since the window takes its mode on opening.
    ToolSettings::shared()->setStartInViewer(true);
    QStringList names;
    // From a to l makes twelve names, so c.png stands third and d.png fourth.
    for (char c = 'a'; c <= 'l'; ++c)
        names.append(QStringLiteral("%1.png").arg(QLatin1Char(c)));
    const QString folder = pictures(names);
    EditorWindowController *window = openFile(folder + QStringLiteral("/c.png"));
    ASSERT_TRUE(window);
    settle(window);
    EXPECT_TRUE(window->status().viewing());
    EXPECT_EQ(shownTitle(window), QStringLiteral("c.png \u2014 3 of 12"));
    EXPECT_EQ(window->status().place(), (EditorStatus::Place{3, 12}));
    EXPECT_EQ(note(window), QStringLiteral("c.png \u00B7 3 of 12"));

    ImageDocument *document = window->imageDocument();
    // Guards the pointer: if the step replaced the window, this turns null, and the assert below
    // stops before the old pointer is used.
    const QPointer<EditorWindowController> same(window);
    window->canvasView()->onBrowse(1);
    settle(window);
    ASSERT_TRUE(same);
    EXPECT_EQ(windowOf(document), window);
    EXPECT_EQ(shownName(window), QStringLiteral("d.png"));
    EXPECT_EQ(document->canvas()->width, 52);  // d.png's own size
    EXPECT_FALSE(document->isDocumentEdited());
    // The arriving picture replaces the content without registering a step, so undo cannot bring
    // the previous file back into this one.
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_EQ(shownTitle(window), QStringLiteral("d.png \u2014 4 of 12"));
    EXPECT_EQ(note(window), QStringLiteral("d.png \u00B7 4 of 12"));
    EXPECT_TRUE(window->status().viewing());
    EXPECT_EQ(ToolSettings::shared()->tool(), Tool::hand);

    // From d.png the jump goes straight to the twelfth picture, and the next one from there back
    // to the first.
    window->browse(last);
    settle(window);
    EXPECT_EQ(shownName(window), QStringLiteral("l.png"));
    window->browse(first);
    settle(window);
    EXPECT_EQ(shownName(window), QStringLiteral("a.png"));
}

TEST_F(EditorBrowsing, AFolderOfTwelveStepByStepInOneWindow)
{
    stepThroughTwelve();
}

// The same on a real X server (ctest runs each on an Xvfb of its own, where a
// skip fails); skipped elsewhere.
class BrowsingUnderX11 : public EditorBrowsing {
protected:
    void SetUp() override
    {
        // The skip returns before the base SetUp. googletest still calls TearDown after a skip, so
        // the teardown code must cope with a fixture that was not set up.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        EditorBrowsing::SetUp();
    }
};

TEST_F(BrowsingUnderX11, AFolderOfTwelveStepByStepInOneWindow)
{
    stepThroughTwelve();
}

// Looked at: a window in viewer mode on a picture, and after a step to the next one.
TEST_F(EditorBrowsing, ScreenshotsBeforeAndAfterAStep)
{
    ToolSettings::shared()->setStartInViewer(true);
    const QString where = TestImages::freshFolder(QStringLiteral("shots"));
    // Blue and orange differ by 180 in red and 160 in blue but only 10 in green, which is why the
    // checks at the end compare red and blue.
    const QList<std::pair<QString, QColor>> pictures{{QStringLiteral("1"), QColor(40, 110, 200)},
                                                     {QStringLiteral("2"), QColor(220, 120, 40)}};
    for (const auto &[label, colour] : pictures) {
        QImage image(1200, 800, QImage::Format_RGBA8888_Premultiplied);
        image.fill(colour);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour.lighter(150));
        painter.setPen(Qt::NoPen);
        // The disc spans x from 300 to 900 and the label is centred on it, so the left part of the
        // picture stays plain background.
        painter.drawEllipse(QPointF(600, 400), 300, 300);
        QFont font = painter.font();
        font.setPixelSize(360);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, label);
        // Ends painting before the image is saved, rather than leaving the painter active on it
        // until the loop body ends.
        painter.end();
        ASSERT_TRUE(image.save(where + QStringLiteral("/picture-") + label + QStringLiteral(".png"), "PNG"));
    }
    EditorWindowController *window = openFile(where + QStringLiteral("/picture-1.png"));
    ASSERT_TRUE(window);
    settle(window);
    // Reads the background colour at (150, 400), which is 150 pixels left of the disc. The point
    // goes from picture to view to widget to screen to frame, because the grab is of the whole
    // frame.
    auto centre = [&] {
        // Beside the disc, wherever the panels leave the picture.
        CanvasView *view = window->canvasView();
        const QPoint beside = window->frame()->mapFromGlobal(
            view->mapToGlobal(view->widgetPoint(view->viewPoint(QPointF(150, 400))).toPoint()));
        const QImage grab = window->frame()->grab().toImage();
        // The grab is in device pixels: at a ratio of 2, the frame point (300, 200) is pixel (600,
        // 400).
        return grab.pixelColor((QPointF(beside) * grab.devicePixelRatio()).toPoint());
    };
    // Taken as a value before the step, since the same window shows the other picture afterwards.
    const QColor before = centre();
    saveShot(window, QStringLiteral("viewer-mode-first-picture"));
    window->browse(1);
    settle(window);
    turn();
    const QColor after = centre();
    saveShot(window, QStringLiteral("viewer-mode-after-a-step"));
    EXPECT_EQ(shownName(window), QStringLiteral("picture-2.png"));
    // Allows 60 in all for two channels. The other picture would be off by 180 + 160 = 340, so a
    // step that shows the wrong one cannot pass.
    EXPECT_LT(std::abs(before.blue() - 200) + std::abs(before.red() - 40), 60) << before.name().toStdString();
    EXPECT_LT(std::abs(after.red() - 220) + std::abs(after.blue() - 40), 60) << after.name().toStdString();
}

// A photo large enough for a quick copy, read ahead and stepped to, is put into the window
// ready-made: it must be the photo as opening it on its own makes it, in the model (pixels,
// thumbnails, the reduced copy) and on screen.
TEST_F(EditorBrowsing, APhotoReadAheadShowsAsTheSamePhotoOpenedOnItsOwn)
{
    ToolSettings::shared()->setStartInViewer(true);
    const QString folder = TestImages::freshFolder(QStringLiteral("browse-photos"));
    // A folder of its own, so the second window opens the photo directly and not by a step from a
    // neighbour.
    const QString alone = TestImages::freshFolder(QStringLiteral("browse-photo-alone"));
    ASSERT_TRUE(TestImages::asymmetric(60, 40).save(folder + QStringLiteral("/a.jpg"), "JPG", 90));
    QImage photo = TestImages::asymmetric(4800, 3200);
    {
        // The inner block ends the painter before the photo is saved.
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 9));
        // Slanted lines crossing the whole photo give fine detail everywhere, so a reduced copy
        // scaled in another way would show in the comparisons. The last line (i = 39) runs from x
        // 4680 at the top to 1017 at the bottom.
        for (int i = 0; i < 40; ++i)
            painter.drawLine(QPointF(i * 120, 0), QPointF(4800 - i * 97, 3200));
    }
    ASSERT_TRUE(photo.save(folder + QStringLiteral("/b.jpg"), "JPG", 90));
    // Copies the file instead of encoding it again, so both windows decode the very same bytes.
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/b.jpg"), alone + QStringLiteral("/b.jpg")));

    EditorWindowController *window = openFile(folder + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(window);
    settle(window);
    // Makes sure the photo really was read ahead; otherwise the step would load it in the ordinary
    // way and the comparison would prove nothing about the ready-made one.
    ASSERT_TRUE(window->browser().cache().contains(QUrl::fromLocalFile(folder + QStringLiteral("/b.jpg"))));
    window->browse(1);
    settle(window);
    ASSERT_EQ(shownName(window), QStringLiteral("b.jpg"));
    saveShot(window, QStringLiteral("viewer-mode-photo-read-ahead"));

    EditorWindowController *opened = openFile(alone + QStringLiteral("/b.jpg"));
    ASSERT_TRUE(opened);
    settle(opened);
    CanvasModel &stepped = modelOf(window);
    CanvasModel &own = modelOf(opened);
    ASSERT_EQ(stepped.layers.size(), 1u);
    ASSERT_EQ(own.layers.size(), 1u);
    EXPECT_EQ(stepped.activeLayer().pixelImage(), own.activeLayer().pixelImage());
    EXPECT_EQ(stepped.activeLayer().thumbnail, own.activeLayer().thumbnail);
    EXPECT_EQ(stepped.frames.first().thumbnail, own.frames.first().thumbnail);
    // Both models must hold a reduced copy before the two are compared; two empty ones would say
    // nothing.
    ASSERT_TRUE(stepped.screenSeed);
    ASSERT_TRUE(own.screenSeed);
    EXPECT_EQ(stepped.screenSeed->image, own.screenSeed->image);
    // The key is checked against the stepped model's own renderSeed, which ties the ready-made
    // copy to the state the model is in now.
    EXPECT_EQ(stepped.screenSeed->key, stepped.renderSeed());

    CanvasView *steppedView = window->canvasView();
    CanvasView *ownView = opened->canvasView();
    // Equal size and zoom come first, because only then can the two grabs be compared pixel by
    // pixel.
    ASSERT_EQ(steppedView->size(), ownView->size());
    ASSERT_EQ(steppedView->zoom(), ownView->zoom());
    EXPECT_EQ(steppedView->grab().toImage(), ownView->grab().toImage());
}

// While the canvas is busy (here the adjust card is open) an arriving picture is refused: the
// browser goes back to the picture on screen.
TEST_F(EditorBrowsing, APictureArrivingWhileTheCanvasIsBusyReopensTheBrowserAtTheOneShown)
{
    ToolSettings::shared()->setStartInViewer(true);
    const QString folder = pictures({"a.png", "b.png", "c.png"});
    EditorWindowController *window = openFile(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(window);
    settle(window);
    window->status().setAdjusting(true);
    // The test depends on the open adjust card making the canvas busy, so that is checked before
    // the step.
    ASSERT_TRUE(window->canvasView()->isBusy());
    window->browse(1);  // b was read ahead: it arrives at once
    settle(window);
    EXPECT_EQ(shownName(window), QStringLiteral("a.png"));
    // The step had aimed the browser at b.png; after the refusal it must name the picture on
    // screen again, with place 1 of 3.
    EXPECT_EQ(window->browser().target()->fileName(), QStringLiteral("a.png"));
    EXPECT_EQ(window->status().place(), (EditorStatus::Place{1, 3}));
    window->status().setAdjusting(false);
    // The same step now goes through and shows b.png. Had the browser stayed at b.png, it would
    // have gone on to c.png.
    window->browse(1);
    settle(window);
    EXPECT_EQ(shownName(window), QStringLiteral("b.png"));
}

TEST_F(EditorBrowsing, GoingBackShowsTheFileInTheFileManagerAndClosesTheWindow)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(bus.startFileManager());
    FileReveal::useBus(bus.connection());
    ToolSettings::shared()->setStartInViewer(true);
    const QString folder = pictures({"a.png", "b.png"});
    EditorWindowController *window = openFile(folder + QStringLiteral("/b.png"));
    ASSERT_TRUE(window);
    ImageDocument *document = window->imageDocument();
    // The document goes away with its window, so only a guarded pointer may be asked about it
    // afterwards.
    const QPointer<ImageDocument> alive(document);
    ASSERT_TRUE(window->canGoBack());
    // True tells the canvas that the key was used up.
    EXPECT_TRUE(window->canvasView()->onGoBack());
    // The request travels over the bus and is answered through the event loop, so the test waits
    // for it, for at most five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.shownItems().isEmpty(); }, 5000));
    turn();
    // One request with one item: the file itself, so that the file manager can select it.
    EXPECT_EQ(bus.shownItems(), QList<QStringList>{{QUrl::fromLocalFile(folder + QStringLiteral("/b.png")).toString()}});
    EXPECT_FALSE(alive);  // the window closed with its document
}

TEST_F(EditorBrowsing, WithoutAFileManagerGoingBackOpensTheFolder)
{
    // Collects the addresses that would otherwise be opened on the desktop.
    OpenedURLs opened;
    PrivateSessionBus bus;  // no file manager on it
    ASSERT_TRUE(bus.isRunning());
    FileReveal::useBus(bus.connection());
    ToolSettings::shared()->setStartInViewer(true);
    const QString folder = pictures({"a.png"});
    EditorWindowController *window = openFile(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(window);
    const QPointer<ImageDocument> alive(window->imageDocument());
    ScopedBeepCounter beeps;
    window->perform(QStringLiteral("goBack"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.isEmpty(); }, 5000));
    // The fallback opens the folder and not the file, which could start a picture program instead.
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // Falling back counts as success, so there is no beep and the window closes as usual.
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_FALSE(alive);
}

TEST_F(EditorBrowsing, GoingBackIsRefusedWithABeepWhenItCannotApply)
{
    const QString folder = pictures({"a.png"});
    EditorWindowController *window = openFile(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(window);
    ScopedBeepCounter beeps;
    EXPECT_FALSE(window->canGoBack()) << "not viewing";
    // The canvas's way answers false and stays silent, so that Escape keeps its other uses; the
    // menu command below has nothing to pass on to and beeps.
    EXPECT_FALSE(window->canvasView()->onGoBack());
    EXPECT_EQ(beeps.count(), 0) << "Escape goes on to the canvas";
    window->perform(QStringLiteral("goBack"));
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(windowOf(window->imageDocument()));
}

// A right click with the Move tool picks the object under the pointer (its backing too) before
// the menu is asked for; a selection present keeps the selected object as it is.
TEST_F(EditorBrowsing, ARightClickWithTheMoveToolSelectsTheObjectUnderIt)
{
    EditorWindowController *window = untitledShown(QSize(200, 150));
    ASSERT_TRUE(window);
    CanvasModel &model = *window->imageDocument()->canvas();
    // Two boxes of 60 by 50 side by side, both from y 20 to 70: the first from x 20 to 80, the
    // second from 110 to 170. They differ in whether the colour of the backing can be read.
    MarkObject backed{.tool = Tool::rectangle, .a = QPointF(20, 20), .b = QPointF(80, 70), .left = QStringLiteral("#ff0000"),
                      .size = 2};
    backed.back = BackFill{BackStyle::box, QStringLiteral("#ffffff")};
    MarkObject unreadable{.tool = Tool::rectangle, .a = QPointF(110, 20), .b = QPointF(170, 70),
                          .left = QStringLiteral("#0000ff"), .size = 2};
    unreadable.back = BackFill{BackStyle::box, QStringLiteral("not a colour")};
    model.activeLayer().objects = {backed, unreadable};
    // The objects were put into the layer directly, so the layer has to be told of the change.
    model.activeLayer().objectsDidChange();
    ToolSettings::shared()->setTool(Tool::move);

    std::optional<QUuid> selectedWhenAsked;
    int asked = 0;
    EditorShell shell;
    shell.canvasContextMenu = [&](Tool, QObject *controller) -> QMenu * {
        EXPECT_EQ(controller, window);
        // The selection is noted inside the menu request, which proves that picking came before
        // it; a look after the click could not tell the order.
        selectedWhenAsked = model.selectedObjectID();
        ++asked;
        return nullptr;
    };
    EditorShell::install(shell);
    CanvasView &view = *window->canvasView();
    auto rightClick = [&](QPointF canvasPoint) {
        // The canvas point is turned into a widget position for the event and is also passed on as
        // it is, so both name the same spot.
        const QPointF viewPoint = view.viewPoint(canvasPoint);
        const QPointF local = view.widgetPoint(viewPoint);
        const QMouseEvent event(QEvent::MouseButtonPress, local, view.mapToGlobal(local), Qt::RightButton,
                                Qt::RightButton, Qt::NoModifier);
        view.onContextMenu(event, canvasPoint);
    };
    struct Case {
        const char *name;
        QPointF point;
        std::optional<QUuid> selected;
    };
    // A backing whose colour does not read counts as not there: the middle of the second box,
    // (140, 45), picks nothing, while its right edge at x 170 still picks it. The point (100, 130)
    // lies below both boxes.
    const QList<Case> cases{
        {"on the outline", QPointF(20, 45), backed.id},
        {"on the backing inside", QPointF(50, 45), backed.id},
        {"inside a backing whose colour does not read", QPointF(140, 45), std::nullopt},
        {"on that object's outline", QPointF(170, 45), unreadable.id},
        {"on the empty canvas", QPointF(100, 130), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the pick of the case before, so a selection found in the request was made by this
        // click.
        model.setSelectedObjectID(std::nullopt);
        rightClick(c.point);
        EXPECT_EQ(selectedWhenAsked, c.selected);
        EXPECT_EQ(window->menuPoint(), c.point);
    }
    // The menu is asked for once per click, on the empty canvas too.
    EXPECT_EQ(asked, cases.size());

    // A pixel selection present: the selected object stays.
    model.setSelectedObjectID(unreadable.id);
    QPainterPath area;
    area.addRect(QRectF(0, 0, 50, 50));
    model.selection = Selection::fromPath(area, false, 200, 150);
    ASSERT_TRUE(model.selection);
    // The point lies on the first box's backing and would pick it, yet the second box stays
    // selected.
    rightClick(QPointF(50, 45));
    EXPECT_EQ(selectedWhenAsked, unreadable.id);
    // Another tool does not pick either.
    model.selection.reset();
    ToolSettings::shared()->setTool(Tool::brush);
    rightClick(QPointF(50, 45));
    EXPECT_EQ(selectedWhenAsked, unreadable.id);
}
