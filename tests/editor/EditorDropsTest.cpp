// Drops on real editor windows, delivered through the frame's window as the window system
// delivers them: files go to the application's opening, picture data opens a new untitled
// picture, and the window dropped on never changes.
#include "EditorFixture.h"

#include "canvas/CanvasView.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>
#include <QWindow>

namespace {

// Replaces the application's shell with one that keeps a record. URLs to be opened are just
// listed, while untitled documents are really made by the controller, so that their pictures can
// be checked.
class EditorDrops : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        EditorShell shell;
        shell.openURLs = [this](const QList<QUrl> &urls) { opened.append(urls); };
        shell.openUntitledDocument = [this] {
            Result<Document *> made = controller->openUntitledDocumentAndDisplay(true);
            // A document that could not be made leaves the list as it is, and the tests' size
            // checks then fail.
            if (made)
                untitledOpened.append(qobject_cast<ImageDocument *>(*made));
        };
        // install hands back the shell that was in use, which is kept for TearDown.
        m_previousShell = EditorShell::install(std::move(shell));
    }
    void TearDown() override
    {
        // The recording shell's functions hold a pointer to this fixture. The former shell is back
        // before the base class takes its own parts down, so nothing done there reaches them.
        EditorShell::install(std::move(m_previousShell));
        EditorFixture::TearDown();
    }

    QList<QUrl> opened;
    QList<ImageDocument *> untitledOpened;

private:
    EditorShell m_previousShell;
};

TEST_F(EditorDrops, FilesGoToTheApplicationsOpeningInOrderOnTheNextTurn)
{
    EditorWindowController *window = untitledShown();
    // The folder is a real one on disk. The files named under /p need not exist, as the recording
    // shell compares their URLs without reading them.
    const QString folder = TestImages::freshFolder(QStringLiteral("holiday"));
    struct Case {
        const char *name;
        QList<QUrl> offered;
        QByteArray png;  // picture data offered beside the files
        QList<QUrl> expected;
    };
    const QByteArray png = encoded(TestImages::filled(20, 10, Qt::blue), PictureType::png());
    const QList<Case> cases{
        {"three picture files",
         {QUrl::fromLocalFile("/p/c.png"), QUrl::fromLocalFile("/p/a.jpg"), QUrl::fromLocalFile("/p/b.gif")}, {},
         {QUrl::fromLocalFile("/p/c.png"), QUrl::fromLocalFile("/p/a.jpg"), QUrl::fromLocalFile("/p/b.gif")}},
        {"a folder", {QUrl::fromLocalFile(folder)}, {}, {QUrl::fromLocalFile(folder)}},
        {"a file with PNG data: the file only", {QUrl::fromLocalFile("/p/a.png")}, png, {QUrl::fromLocalFile("/p/a.png")}},
        {"a web URL beside a file", {QUrl("https://example.com/x.png"), QUrl::fromLocalFile("/p/a.png")}, {},
         {QUrl::fromLocalFile("/p/a.png")}},
        {"a layer package", {QUrl::fromLocalFile("/p/layers.kvp")}, {}, {QUrl::fromLocalFile("/p/layers.kvp")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        QMimeData data;
        data.setUrls(c.offered);
        // A drag can offer picture data beside the file it came from. The file must win, or the
        // same picture would be opened twice.
        if (!c.png.isEmpty())
            data.setData(QStringLiteral("image/png"), c.png);
        const DragResult result = dragOnto(window->frame(), data, canvasPointInFrame(window));
        EXPECT_TRUE(result.entered);
        EXPECT_EQ(result.enterAction, Qt::CopyAction);
        EXPECT_TRUE(result.dropped);
        // The recording is looked at before and after turn(): empty first, filled afterwards,
        // which shows that the opening was put off and not run inside the drop.
        EXPECT_TRUE(opened.isEmpty()) << "nothing opens while the drag is still being answered";
        turn();
        // Comparing lists also compares their order: c, a, b must arrive as offered, not sorted.
        // The web URL must be gone while the file beside it stays.
        EXPECT_EQ(opened, c.expected);
        EXPECT_TRUE(untitledOpened.isEmpty());
    }
}

TEST_F(EditorDrops, PictureDataOpensANewUntitledPictureAndLeavesTheWindowAlone)
{
    // This window's picture is 40 × 30 and red, the dropped one 20 × 10 and blue, so a drop that
    // landed in the wrong document would show in size and colour.
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    CanvasModel &model = *window->imageDocument()->canvas();
    const QImage before = model.activeLayer().pixelImage();
    struct Case {
        const char *name;
        QString format;
        QString type;
    };
    const QList<Case> cases{{"PNG", "image/png", PictureType::png()}, {"TIFF", "image/tiff", PictureType::tiff()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        untitledOpened.clear();
        QMimeData data;
        data.setData(c.format, encoded(TestImages::filled(20, 10, Qt::blue), c.type));
        const DragResult result = dragOnto(window->frame(), data, canvasPointInFrame(window));
        EXPECT_TRUE(result.entered);
        EXPECT_TRUE(result.dropped);
        turn();
        // Exactly one new document for each drop; the assertion also guards the call of first()
        // below.
        ASSERT_EQ(untitledOpened.size(), 1);
        ImageDocument *made = untitledOpened.first();
        ASSERT_TRUE(made && made->canvas());
        EXPECT_TRUE(TestImages::imagesNear(made->canvas()->activeLayer().pixelImage(), TestImages::filled(20, 10, Qt::blue)));
        EXPECT_FALSE(ImageDocument::nextImage) << "nothing left for the next new document";
        EXPECT_TRUE(opened.isEmpty());
    }
    // Checked once after both drops: size, pixels, undo history and floating content of the window
    // dropped on are as they were.
    EXPECT_EQ(QSize(model.width, model.height), QSize(40, 30));
    EXPECT_TRUE(TestImages::imagesNear(model.activeLayer().pixelImage(), before));
    EXPECT_FALSE(window->imageDocument()->undoManager()->canUndo());
    EXPECT_FALSE(model.floating);
}

TEST_F(EditorDrops, DataWithoutFilesPNGOrTIFFIsRefused)
{
    EditorWindowController *window = untitledShown();
    struct Case {
        const char *name;
        QString format;
        QByteArray bytes;
        // Whether the drag may enter is decided by the offered formats, before the data is
        // decoded. Bytes that are not a picture but are labelled as PNG therefore enter and fail
        // at the drop, as do URLs that are not files, while JPEG and text are refused at once.
        bool entered;
    };
    const QList<Case> cases{
        {"only JPEG data", "image/jpeg", encoded(TestImages::filled(8, 8, Qt::green), PictureType::jpeg()), false},
        {"only text", "text/plain", "a picture", false},
        {"PNG data that does not decode", "image/png", "not a picture", true},
        {"only web URLs", "text/uri-list", "https://example.com/x.png\r\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        data.setData(c.format, c.bytes);
        const DragResult result = dragOnto(window->frame(), data, canvasPointInFrame(window));
        EXPECT_EQ(result.entered, c.entered);
        EXPECT_FALSE(result.dropped);
        // Openings are put off to the next turn, so the lists prove nothing until one has passed.
        turn();
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(untitledOpened.isEmpty());
    }
}

// A blank welcome document is not reused for dropped picture data: the drop makes a second
// document.
TEST_F(EditorDrops, PictureDataOnTheWelcomeWindowOpensASecondPictureAndTheBlankOneStays)
{
    EditorWindowController *welcome = welcomeWindow();
    ASSERT_TRUE(welcome);
    QMimeData data;
    data.setData(QStringLiteral("image/png"), encoded(TestImages::filled(20, 10, Qt::blue), PictureType::png()));
    EXPECT_TRUE(dragOnto(welcome->frame(), data, canvasPointInFrame(welcome)).dropped);
    turn();
    ASSERT_EQ(untitledOpened.size(), 1);
    EXPECT_NE(untitledOpened.first(), welcome->imageDocument());
    EXPECT_TRUE(controller->documents().contains(welcome->imageDocument())) << "the blank document stays open";
    EXPECT_TRUE(welcome->status().isWelcome());
    // The blank document and the new one, with no third left over from the drop.
    EXPECT_EQ(controller->documents().size(), 2);
}

TEST_F(EditorDrops, ADropOnTheTabBarGoesToTheWindowTheFrameShows)
{
    EditorWindowController *first = untitledShown();
    EditorWindowController *second = untitledShown();
    // Both windows are tabs of one frame, which is what makes the tab bar visible.
    ASSERT_EQ(first->frame(), second->frame());
    WindowFrame *frame = second->frame();
    ASSERT_TRUE(frame->tabBar()->isVisible());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/p/a.png")});
    // dragOnto takes a point in the frame's coordinates, so the middle of the tab bar is mapped
    // from the bar to the frame.
    const QPoint onTabBar = frame->tabBar()->mapTo(frame, frame->tabBar()->rect().center());
    const DragResult result = dragOnto(frame, data, onTabBar);
    EXPECT_TRUE(result.entered);
    EXPECT_TRUE(result.dropped);
    turn();
    // A list of one URL also shows that the drop was not handled twice, once by the bar and once
    // by the frame.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/p/a.png")});
}

} // namespace
