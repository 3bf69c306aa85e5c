// Add to Photos and Share… on real windows, into a photo library of the test's own.
#include "EditorCommandFixture.h"

#include "editor/PictureSender.h"
#include "files/MetadataStore.h"
#include "platform/Dispatch.h"
#include "platform/MemoryBudget.h"
#include "platform/UndoManager.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/TestImages.h"
#include "support/WidgetGrab.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A picture with something to see in it.
QImage picture()
{
    QImage image = TestImages::filled(60, 40, QColor(30, 140, 90));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            image.setPixelColor(x, y, QColor(230, 40, 40));
    return image;
}

class EditorSending : public EditorCommandFixture {
protected:
    void SetUp() override
    {
        EditorCommandFixture::SetUp();
        root = TestImages::freshFolder("sendingLibrary") + QStringLiteral("/Kolvane Library.photoslibrary");
        library = std::make_unique<PhotoLibrary>(root);
        PhotoLibrary::setShared(library.get());
        stripBefore = settings().stripOnSave();
    }
    void TearDown() override
    {
        closeShareMenus();
        settings().setStripOnSave(stripBefore);
        PhotoLibrary::setAuthorizationOverride(std::nullopt);
        PhotoLibrary::setShared(nullptr);
        EditorCommandFixture::TearDown();
    }

    // Sends a command to `target` and waits for its work and its answer.
    void send(EditorWindowController *target, const char *selector)
    {
        EditorWindowController *previous = window;
        window = target;
        run(selector);
        window = previous;
        settleWork();
    }
    void settleWork()
    {
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000));
            turn();
        }
    }
    // The library's photos, newest first, with their stored originals.
    QList<PhotoAsset> photos() const
    {
        PhotoFetchOptions options;
        options.ignoreAccess = true;
        QList<PhotoAsset> list;
        const PhotoFetchResult all = library->fetchAssets(options);
        for (qsizetype i = 0; i < all.count(); ++i)
            list.append(*library->fetchAsset(all.at(i)));
        return list;
    }
    QString originalOf(const PhotoAsset &asset) const { return library->originalPath(asset).value_or(QString()); }

    static QMenu *shareMenu()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->objectName() == QLatin1String("shareMenu") &&
                                                          menu->isVisible())
                return menu;
        return nullptr;
    }
    static void closeShareMenus()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->objectName() == QLatin1String("shareMenu"))
                menu->close();
        turn();
    }

    QString root;
    std::unique_ptr<PhotoLibrary> library;
    bool stripBefore = false;
};

} // namespace

TEST_F(EditorSending, AddToPhotosAddsTheDocumentsOwnTypeOrPNG)
{
    struct Case {
        const char *name;
        QString documentType;
        QString addedType;
    };
    const Case cases[] = {
        {"photo.jpg", PictureType::jpeg(), PictureType::jpeg()},
        {"scan.tiff", PictureType::tiff(), PictureType::png()},
        {"old.bmp", PictureType::bmp(), PictureType::png()},
        {"shot.png", PictureType::png(), PictureType::png()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindowController *shown = openShown(QString::fromLatin1(c.name), picture(), c.documentType);
        ASSERT_TRUE(shown);
        EXPECT_EQ(PictureSender::flattenedType(*shown->imageDocument()), c.addedType);
        send(shown, "addToPhotos");
        EXPECT_EQ(shown->status().note(), QStringLiteral("Added to Photos"));
        const QList<PhotoAsset> added = photos();
        ASSERT_FALSE(added.isEmpty());
        EXPECT_EQ(added.first().originalType, c.addedType);
        EXPECT_EQ(added.first().pixelWidth, 60);
        if (c.addedType == PictureType::jpeg()) {
            EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"),
                                                               originalOf(added.first())}),
                      QStringLiteral("92"));
        }
    }
    // Without a date taken, the newest photo comes first in All Photos and in Recently Added.
    const QString newest = photos().first().localIdentifier();
    PhotoFetchOptions options;
    EXPECT_EQ(library->fetchAssets(options).at(0), newest);
    EXPECT_EQ(library->fetchAssets(QStringLiteral("smart/206"), options).at(0), newest);
    EXPECT_EQ(library->fetchAssets(QStringLiteral("smart/206"), options).count(), 4);
}

TEST_F(EditorSending, ALongAddSaysSoAfterHalfASecond)
{
    EditorWindowController *shown = openShown(QStringLiteral("Harbour.png"), picture());
    ASSERT_TRUE(shown);
    ASSERT_TRUE(library->createAsset(PhotoFixtures::pngBytes(4, 3, Qt::red)));  // the library is there
    // Another writer holds the library, so the add waits as a long one would.
    const int lock = ::open(QFile::encodeName(root + QStringLiteral("/library.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const QString adding = QStringLiteral("Adding “") + shown->imageDocument()->displayName() + QStringLiteral("” to Photos…");
    EditorWindowController *previous = window;
    window = shown;
    run("addToPhotos");
    window = previous;
    waitFor(250);
    EXPECT_NE(shown->status().note(), adding) << "not before half a second";
    EXPECT_TRUE(waitUntil([&] { return shown->status().note() == adding; }, 3000)) << shown->status().note().value_or(QString()).toStdString();
    ::close(lock);
    settleWork();
    EXPECT_TRUE(waitUntil([&] { return shown->status().note() == QStringLiteral("Added to Photos"); }, 5000));
    EXPECT_EQ(photos().size(), 2);
}

TEST_F(EditorSending, PackagesAddAsPNGAndAnimationsKeepTheirFrames)
{
    ImageDocument *package = open(writeFile(QStringLiteral("layers.kvp"), PhotoFixtures::kvpBytes()), true);
    ASSERT_TRUE(package);
    send(windowOf(package), "addToPhotos");
    ASSERT_EQ(photos().size(), 1);
    EXPECT_EQ(photos().first().originalType, PictureType::png());

    ImageDocument *gif = open(writeFile(QStringLiteral("spin.gif"), PhotoFixtures::gifBytes(3)), true);
    ASSERT_TRUE(gif);
    send(windowOf(gif), "addToPhotos");
    ASSERT_EQ(photos().size(), 2);
    EXPECT_EQ(photos().first().originalType, PictureType::gif());
    const Result<DecodedPicture> frames = decodePicture(bytesOf(originalOf(photos().first())));
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(frames->frames.size(), 3);
}

TEST_F(EditorSending, StripOnSaveAddsNoMetadata)
{
    const std::optional<ImageMetadata> metadata = ImageMetadata::fromXmpPacket(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq>"
        "<rdf:li>Somebody</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>");
    ASSERT_TRUE(metadata.has_value());
    for (const bool strip : {false, true}) {
        SCOPED_TRACE(strip);
        settings().setStripOnSave(strip);
        EditorWindowController *shown = openShown(strip ? QStringLiteral("b.jpg") : QStringLiteral("a.jpg"), picture(),
                                                  PictureType::jpeg());
        ASSERT_TRUE(shown);
        shown->imageDocument()->metadata()->setValue(metadata);
        send(shown, "addToPhotos");
        const QString printed = toolOutput(QStringLiteral("exiv2"), {QStringLiteral("-pa"), originalOf(photos().first())});
        if (strip) {
            EXPECT_EQ(printed, QString());
        } else {
            EXPECT_TRUE(printed.contains(QStringLiteral("Somebody"))) << printed.toStdString();
        }
    }
}

TEST_F(EditorSending, RefusedAccessOrAClosedWindowAddsNothing)
{
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::denied);
    send(window, "addToPhotos");
    // The note names the picture it is about.
    EXPECT_EQ(status().note(), QStringLiteral("“") + window->imageDocument()->displayName() +
                                   QStringLiteral("” wasn’t added to Photos. Kolvane may not add to Photos. Check the "
                                                  "permissions of its folder."));
    EXPECT_TRUE(photos().isEmpty());
    PhotoLibrary::setAuthorizationOverride(std::nullopt);

    EditorWindowController *closing = openShown(QStringLiteral("c.png"), picture());
    ASSERT_TRUE(closing);
    EditorWindowController *previous = window;
    window = closing;
    run("addToPhotos");
    window = previous;
    closing->imageDocument()->close();
    settleWork();
    EXPECT_TRUE(photos().isEmpty());
}

// Each road by which an add fails leaves a note that names the picture and says why.
TEST_F(EditorSending, EveryFailedAddNamesThePictureAndWhy)
{
    struct Case {
        const char *name;
        QSize size;
        std::function<void()> arrange;
        std::function<void()> restore;
        const char *reason;  // the note's end; empty: any reason the library gives
    };
    const QList<Case> cases{
        {"the picture cannot be encoded", {2600, 2400}, [] { MemoryBudget::setCap(1); }, [] { MemoryBudget::setCap(0); },
         "There is not enough memory to export the picture at 2600 × 2400 pixels."},
        {"the library cannot take it", {40, 30},
         [this] {
             QDir(root).removeRecursively();
             QFile blocker(root);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         [this] { QFile::remove(root); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindowController *shown =
            openShown(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".png"),
                      TestImages::filled(c.size.width(), c.size.height(), Qt::blue));
        ASSERT_TRUE(shown);
        c.arrange();
        send(shown, "addToPhotos");
        c.restore();
        const QString start = QStringLiteral("“") + shown->imageDocument()->displayName() + QStringLiteral("” wasn’t added to Photos. ");
        const QString note = shown->status().note().value_or(QString());
        EXPECT_TRUE(note.startsWith(start)) << note.toStdString();
        if (*c.reason)
            EXPECT_EQ(note.mid(start.size()), QString::fromUtf8(c.reason));
        else
            EXPECT_GT(note.size(), start.size() + 1) << "a reason follows";
    }
}

TEST_F(EditorSending, ShareOffersTheFileItselfOrAFlattenedCopy)
{
    const QString sharedBase = QDir::tempPath() + QStringLiteral("/kolvane-%1/Kolvane/Shared/").arg(::getuid());
    EditorWindowController *shown = openShown(QStringLiteral("Beach Day.png"), picture());
    ASSERT_TRUE(shown);
    const QString file = shown->imageDocument()->fileURL().toLocalFile();
    send(shown, "share");
    QMenu *menu = shareMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->property("sharedFile").toString(), file);
    // Hung over the content, centred across it, 60 points below its top.
    const QPoint contentTop = shown->window()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(menu->geometry().top(), contentTop.y() + 60);
    EXPECT_NEAR(menu->geometry().center().x(), contentTop.x() + shown->window()->width() / 2, 2);
    closeShareMenus();

    draw(shown->imageDocument());
    ASSERT_TRUE(shown->imageDocument()->isDocumentEdited());
    send(shown, "share");
    menu = shareMenu();
    ASSERT_TRUE(menu);
    const QString copy = menu->property("sharedFile").toString();
    EXPECT_TRUE(copy.startsWith(sharedBase)) << copy.toStdString();
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("Beach Day.png"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(QFileInfo(copy).dir().dirName())
                    .hasMatch());
    EXPECT_EQ(QFileInfo(copy).dir().path() + QLatin1Char('/'), sharedBase + QFileInfo(copy).dir().dirName() + QLatin1Char('/'));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(copy).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const Result<DecodedPicture> decoded = decodePicture(bytesOf(copy));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->frames.first().image.width(), 60);
    closeShareMenus();
}

TEST_F(EditorSending, ASharedCopyKeepsTheWholeTitleAndIsTheOwnersAlone)
{
    struct Case {
        const char *file;
        const char *shared;
    };
    const QList<Case> cases{
        {"Photo 2023-03-07 08.04.33", "Photo 2023-03-07 08.04.33.png"},
        {"v1.2 draft", "v1.2 draft.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EditorWindowController *shown = openShown(QString::fromLatin1(c.file), picture());
        ASSERT_TRUE(shown);
        draw(shown->imageDocument());
        send(shown, "share");
        QMenu *menu = shareMenu();
        ASSERT_TRUE(menu);
        const QString copy = menu->property("sharedFile").toString();
        EXPECT_EQ(QFileInfo(copy).fileName(), QString::fromLatin1(c.shared));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        closeShareMenus();
        shown->imageDocument()->close();
        settleWork();
    }
}

TEST_F(EditorSending, ShareDropsAFloatingSelectionFirst)
{
    EditorWindowController *shown = openShown(QStringLiteral("float.png"), picture());
    ASSERT_TRUE(shown);
    CanvasModel &canvas = modelOf(shown);
    selectRect(canvas, QRectF(5, 5, 20, 10));
    canvas.liftSelection(false);
    ASSERT_TRUE(canvas.floating.has_value());
    send(shown, "share");
    EXPECT_FALSE(canvas.floating.has_value());
    EXPECT_EQ(undoNames(undoOf(shown)).value(0), QStringLiteral("Drop Selection"));
    QMenu *menu = shareMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("sharedFile").toString().contains(QStringLiteral("/Kolvane/Shared/")));
}

TEST_F(EditorSending, ScreenshotsOfTheShareMenu)
{
    EditorWindowController *shown = openShown(QStringLiteral("Harbour.png"), picture());
    ASSERT_TRUE(shown);
    send(shown, "share");
    QMenu *menu = shareMenu();
    ASSERT_TRUE(menu);
    WidgetGrab::saveScreenshots(*menu, QStringLiteral("share-menu"));
}
