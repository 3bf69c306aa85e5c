// Drops on a real editor window opened by the application's own opening: real drop events,
// real files and folders, real documents.
#include "EditorFixture.h"

#include "app/AppDelegate.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/codec/PictureType.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QFile>
#include <QMimeData>

namespace {

class DropOpening : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Installing a shell hands back the one before it, which is kept for TearDown. The
        // application's operations then go onto an empty shell.
        m_shell = EditorShell::install({});
        AppDelegate::installShellOperations();
        // With this off, viewer mode in the folder test can only come from the folder having been
        // dropped.
        ToolSettings::shared()->setStartInViewer(false);
    }
    void TearDown() override
    {
        EditorShell::install(m_shell);
        EditorFixture::TearDown();
    }
    // Lets the workers' listings and reads come back.
    static void settle()
    {
        // One wait is not enough: a listing that comes back in turn() may start the reads that
        // follow it. Each round waits for the workers, then lets their results arrive.
        for (int i = 0; i < 10; ++i) {
            Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
            turn();
        }
    }
    // The file names of the open documents other than `except`, in the order they opened.
    QStringList openNames(const ImageDocument *except) const
    {
        QStringList names;
        // Other kinds of document are skipped, and a picture without a source file is listed under
        // an empty name.
        for (Document *document : controller->documents())
            if (auto *image = qobject_cast<ImageDocument *>(document); image && image != except)
                names.append(image->sourceURL() ? image->sourceURL()->fileName() : QString());
        return names;
    }

private:
    EditorShell m_shell;
};

TEST_F(DropOpening, SixtyDroppedFilesOpenTheFirstFiftyInOrder)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    const QString folder = TestImages::freshFolder(QStringLiteral("sixty"));
    QStringList names;
    QList<QUrl> urls;
    for (int i = 0; i < 60; ++i) {
        // Names run from p59.png down to p00.png, so opening them sorted by name would give a
        // different list.
        names.append(QStringLiteral("p%1.png").arg(59 - i, 2, 10, QLatin1Char('0')));  // not in name order
        ASSERT_TRUE(TestImages::filled(10 + i, 10, Qt::blue).save(folder + QLatin1Char('/') + names.last(), "PNG"));
        urls.append(QUrl::fromLocalFile(folder + QLatin1Char('/') + names.last()));
    }
    QMimeData data;
    data.setUrls(urls);
    EXPECT_TRUE(dragOnto(window->frame(), data, canvasPointInFrame(window)).dropped);
    settle();
    // The first fifty are p59.png to p10.png; the ten from p09.png on must not open.
    EXPECT_EQ(openNames(window->imageDocument()), names.mid(0, 50));
    EXPECT_EQ(QSize(modelOf(window).width, modelOf(window).height), QSize(40, 30)) << "the window dropped on stays";
}

TEST_F(DropOpening, ADroppedFolderIsBrowsedFromItsFirstPicture)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    const QString folder = TestImages::freshFolder(QStringLiteral("holiday"));
    // Saved as b, a, c, so that a.png comes first only by name and not by the order of writing.
    for (const char *name : {"b.png", "a.png", "c.png"})
        ASSERT_TRUE(TestImages::filled(20, 20, Qt::green).save(folder + QLatin1Char('/') + QLatin1String(name), "PNG"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    EXPECT_TRUE(dragOnto(window->frame(), data, canvasPointInFrame(window)).dropped);
    settle();
    // A single document opens for the whole folder, not one for each picture.
    ASSERT_EQ(openNames(window->imageDocument()), QStringList{"a.png"});
    ImageDocument *opened = nullptr;
    for (Document *document : controller->documents())
        if (document != window->imageDocument())
            opened = qobject_cast<ImageDocument *>(document);
    ASSERT_TRUE(opened);
    EditorWindowController *browsing = windowOf(opened);
    ASSERT_TRUE(browsing);
    EXPECT_TRUE(browsing->status().viewing()) << "browsed in viewer mode";
}

TEST_F(DropOpening, ADroppedLayerPackageOpensWithItsLayers)
{
    EditorWindowController *window = pictureShown(TestImages::filled(40, 30, Qt::red));
    ImageDocument *source = untitled();
    // Adds a second layer, which a flat picture could not bring back.
    source->canvas()->newLayer();
    Result<QByteArray> package = source->dataOfType(PictureType::layerPackage());
    ASSERT_TRUE(package);
    // Closed before the drop, or openNames would list this untitled document under an empty name.
    source->close();
    const QString file = writeFile(QStringLiteral("layers.kvp"), *package);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    EXPECT_TRUE(dragOnto(window->frame(), data, canvasPointInFrame(window)).dropped);
    settle();
    ASSERT_EQ(openNames(window->imageDocument()), QStringList{"layers.kvp"});
    // Documents are listed in the order they opened, so the last is the one the drop brought.
    ImageDocument *opened = qobject_cast<ImageDocument *>(controller->documents().last());
    ASSERT_TRUE(opened);
    // The layer the document began with and the one added above.
    EXPECT_EQ(opened->canvas()->layers.size(), 2u);
}

} // namespace
