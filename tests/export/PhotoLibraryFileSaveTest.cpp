// Saving a file of the photo library opened as a file (from the file manager): the read-only
// original refuses the save and stays as it was; a current version saved over just shows.
#include "SaveFixture.h"

#include "files/PhotosLibrary.h"
#include "model/CanvasModel.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/AsNobody.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>

#include <unistd.h>

namespace {

// Saves a picture file that lies inside a photo library and checks both sides: what the document
// reports and what the library then holds. Each test creates a library with one 8 × 6 asset, opens
// one of the asset's files, resizes the canvas and saves through this helper. The prompts are
// answered from a script, so the answers must be queued before the save. The unedited original has
// to refuse the write, while the current version of an edited photo accepts it and the library
// follows the file.
bool save(Document *document)
{
    bool saved = false;
    int calls = 0;
    // The callback writes to locals by reference and is counted as soon as the call returns, so
    // the save must finish, and report once, before saveDocument returns.
    document->saveDocument([&](bool ok) {
        saved = ok;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    return saved;
}

} // namespace

TEST_F(SaveFixture, ALibraryOriginalOpenedAsAFileRefusesTheSaveAndStaysAsItWas)
{
    // Root may write to files and folders marked read-only, so the save would not be refused. The
    // test then runs again as an unprivileged user and this pass ends.
    if (::geteuid() == 0) {
        runAgainAsNobody();
        return;
    }
    ScriptedPrompter prompter;
    const QString root = path(QStringLiteral("Kolvane Library.photoslibrary"));
    PhotoLibrary library(root);
    PhotoCreationOptions options;
    options.name = QStringLiteral("Beach.png");
    const Result<QString> id = library.createAsset(encoded(TestImages::asymmetric(8, 6), PictureType::png()), options);
    ASSERT_TRUE(id.has_value()) << id.error().message.toStdString();
    const Result<QString> original = library.originalPath(*library.fetchAsset(*id));
    ASSERT_TRUE(original.has_value());
    const QByteArray before = bytesOf(*original);

    ImageDocument *document = open(*original);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isInPhotosLibrary());
    // Gives the document a change to save, with a size that differs from the stored 8 × 6 and so
    // shows which version a later read returns.
    document->canvas()->resizeImage(4, 3, true);
    prompter.choose(QStringLiteral("Save to Photos"));
    prompter.answer(0);  // the error
    EXPECT_FALSE(save(document));
    // The question and then the error. Asserted, because the next line reads the first alert.
    ASSERT_EQ(prompter.alerts().size(), 2);
    EXPECT_EQ(prompter.alerts().first().message, QStringLiteral("Save the changes back to Photos?"));
    EXPECT_EQ(bytesOf(*original), before) << "the original is never written";
    // Hidden entries are listed too, so a temporary file left by the failed save would show up.
    EXPECT_EQ(QDir(QFileInfo(*original).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Beach.png")})
        << "nothing is left beside it";
    EXPECT_TRUE(document->isDocumentEdited()) << "the changes stay in the window";
    EXPECT_EQ(document->canvas()->width, 4);

    // The library still reads the photo as it was.
    EXPECT_EQ(library.fetchAsset(*id)->pixelWidth, 8);
    // Decodes the file itself, since the width checked above comes from the asset's record and not
    // from its pixels.
    EXPECT_EQ(decodePicture(bytesOf(*library.currentPath(*library.fetchAsset(*id))))->frames.first().image.width(), 8);

    // The read-only folders would outlive the test's own folder otherwise.
    removeTree(root);
}

// An edited photo's current version lives in the asset's own folder, which is ours to write:
// saved over as a file, the library shows it, its date and thumbnail following the file.
TEST_F(SaveFixture, ACurrentVersionSavedOverAsAFileShowsInTheLibrary)
{
    ScriptedPrompter prompter;
    const QString root = path(QStringLiteral("Kolvane Library.photoslibrary"));
    PhotoLibrary library(root);
    // The PhotosLibrary calls below that take only an id have no library passed to them, so this
    // one is made the shared one.
    PhotoLibrary::setShared(&library);
    // Declared after the library and so destroyed before it, also when an assertion returns early.
    // The shared pointer is cleared while the library still exists.
    struct Reset {
        ~Reset() { PhotoLibrary::setShared(nullptr); }
    } reset;
    PhotoCreationOptions options;
    options.name = QStringLiteral("Beach.png");
    const Result<QString> id = library.createAsset(encoded(TestImages::asymmetric(8, 6), PictureType::png()), options);
    ASSERT_TRUE(id.has_value()) << id.error().message.toStdString();
    const Result<PhotoEditingInput> input = library.contentEditingInput(*id, {});
    ASSERT_TRUE(input.has_value());
    // The edit is a 6 × 4 picture, so the three stages differ in size: 8 × 6 original, 6 × 4 edit,
    // 3 × 2 saved over it.
    const Result<PhotoEditingOutput> output = PhotosLibrary::makeEditingOutput(*input, layeredPicture(6, 4, 1, 1), std::nullopt);
    ASSERT_TRUE(output.has_value()) << output.error().message.toStdString();
    ASSERT_TRUE(library.commitContentEdit(*output));
    const Result<QString> current = library.currentPath(*library.fetchAsset(*id));
    // Makes sure the file opened below is the edited version and not the original, which would
    // refuse the save.
    ASSERT_TRUE(current.has_value() && current->endsWith(QStringLiteral("/current-1.png")));

    PhotoImageManager manager(library, path(QStringLiteral("thumbnails")));
    auto thumbnailSize = [&] {
        QSize size;
        PhotoImageRequestOptions request;
        // The handler fills a local variable that is returned straight away, so the request has to
        // be answered before requestImage returns.
        request.synchronous = true;
        request.deliveryMode = PhotoDeliveryMode::highQuality;
        manager.requestImage(*id, QSize(100, 100), PhotoContentMode::aspectFit, request,
                             [&](const QImage &image, bool) { size = image.size(); });
        return size;
    };
    // This also lets the manager make a thumbnail of the 6 × 4 version, without which the last
    // size check would have no older one to confuse it with.
    EXPECT_EQ(thumbnailSize(), QSize(6, 4));
    const std::optional<QDateTime> before = PhotosLibrary::modificationDate(*id);
    ASSERT_TRUE(before);
    waitFor(20);  // a later time than the edit's, at the dates' millisecond steps

    ImageDocument *document = open(*current);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->isInPhotosLibrary());
    document->canvas()->resizeImage(3, 2, true);
    prompter.choose(QStringLiteral("Save to Photos"));
    EXPECT_TRUE(save(document));
    // One message only: the question was asked and no error followed.
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("Save the changes back to Photos?")});

    const std::optional<QDateTime> after = PhotosLibrary::modificationDate(*id);
    ASSERT_TRUE(after);
    EXPECT_GT(*after, *before);
    const Result<PictureFile> shown = PhotosLibrary::loadPicture(*id, QStringLiteral("all"));
    ASSERT_TRUE(shown.has_value()) << shown.error().message.toStdString();
    EXPECT_EQ(shown->snapshot.width, 3);
    // The loaded picture must carry the same date that the library reports, not the date of the
    // earlier edit.
    EXPECT_EQ(shown->modified, after);
    EXPECT_EQ(thumbnailSize(), QSize(3, 2)) << "not the cached thumbnail of the file before";
    removeTree(root);
}
