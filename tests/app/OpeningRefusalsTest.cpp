// Files from the command line that cannot be opened whole: each refusal is an alert naming the
// file with one plain sentence of why, and a picture that breaks off inside shows what arrived
// with a note saying part of it is missing.
#include "AppFixture.h"

#include "documents/support/ScriptedPrompter.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "platform/MemoryBudget.h"
#include "support/PictureHeaders.h"

#include <QRandomGenerator>

namespace {

// Launches the application with files that cannot be read whole and checks what the user is told.
// For the refusals, a case's bytes are written out, the memory budget is capped where asked, and
// the launch must end in one alert and no document. For a cut picture, the first half of an
// encoded image must open as a document marked incomplete, with a note in its window. Both loops
// reset the delegate before each launch, so one case does not carry over into the next.
class OpeningRefusals : public AppFixture {
protected:
    void TearDown() override
    {
        // The cap is static and would outlast the test; 0 returns to this computer's own budget.
        MemoryBudget::setCap(0);
        AppFixture::TearDown();
    }

    // A picture whose every row costs bytes, so that a cut leaves some rows and not others.
    static QImage noisy(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGBA8888);
        // The fixed seed gives the same picture on each run.
        QRandomGenerator random(3);
        // Red climbs by 3 a column with 0 to 23 of noise added, so column 10 lies between 30 and
        // 53, and the last column, 63, reaches 212 at most, inside the range of a colour channel.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelColor(x, y, QColor(x * 3 + int(random.bounded(24)), 90 + int(random.bounded(24)), 160, 255));
        return image;
    }
};

} // namespace

TEST_F(OpeningRefusals, EachRefusalNamesTheFileAndSaysWhyInOneSentence)
{
    // The seed is fixed, so the same bytes come back on each run; bounded(256) yields 0 to 255,
    // which covers a whole byte.
    QByteArray randomBytes(4096, '\0');
    QRandomGenerator random(11);
    for (char &byte : randomBytes)
        byte = char(random.bounded(256));
    struct Case {
        const char *what;
        QString name;
        QByteArray bytes;
        qint64 budgetCap;  // 0: this computer's
        QString message;
        QString explanation;
    };
    // The first case declares 3.6 billion pixels, more than a signed 32-bit count can hold. At
    // four bytes a pixel, 8,000 × 8,000 takes 256,000,000 bytes, slightly less than the
    // 268,435,456 of the cap, so refusing it cannot rest on one such copy outgrowing the whole
    // cap.
    const QList<Case> cases = {
        {"over the pixel cap", QStringLiteral("huge.png"), PictureHeaders::png(60000, 60000), 0,
         QStringLiteral("The file “huge.png” couldn’t be opened."),
         QStringLiteral("The picture is too large to open on this computer (60,000 × 60,000 pixels).")},
        {"over a low memory budget", QStringLiteral("large.png"), PictureHeaders::png(20000, 20000), qint64(256) << 20,
         QStringLiteral("The file “large.png” couldn’t be opened."),
         QStringLiteral("The picture is too large to open on this computer (20,000 × 20,000 pixels).")},
        {"within the pixel cap, over the budget", QStringLiteral("photo.png"), PictureHeaders::png(8000, 8000), qint64(256) << 20,
         QStringLiteral("The file “photo.png” couldn’t be opened."),
         QStringLiteral("The picture is too large to open on this computer (8,000 × 8,000 pixels).")},
        {"a package of random bytes", QStringLiteral("x.kvp"), randomBytes, 0,
         QStringLiteral("The file “x.kvp” couldn’t be opened because it is damaged."), QString()},
        {"no bytes at all", QStringLiteral("empty.png"), QByteArray(), 0,
         QStringLiteral("The file “empty.png” couldn’t be opened because it isn’t in the correct format."), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetDelegate();
        // Set before the launch, as the files are opened during it. Cases with 0 also undo the cap
        // of the case before.
        MemoryBudget::setCap(c.budgetCap);
        const QString file = writeFile(c.name, c.bytes);
        // Made anew for each case, so the count of one alert belongs to this file alone.
        ScriptedPrompter prompter;
        prompter.answer(0);
        launch({QUrl::fromLocalFile(file)});
        ASSERT_EQ(prompter.alerts().size(), 1);
        EXPECT_EQ(prompter.alerts().first().message, c.message);
        EXPECT_EQ(prompter.alerts().first().informativeText, c.explanation);
        EXPECT_EQ(prompter.alerts().first().buttons, QStringList{"OK"});
        EXPECT_TRUE(controller->documents().isEmpty());
    }
}

TEST_F(OpeningRefusals, APictureCutShortShowsTheRowsThatArrivedAndSaysPartIsMissing)
{
    struct Case {
        const char *type;
        QString name;
        QColor missing;  // what the rows that never came show
    };
    const QList<Case> cases = {
        {"public.png", QStringLiteral("cut.png"), QColor(0, 0, 0, 0)},
        {"public.jpeg", QStringLiteral("cut.jpg"), QColor(128, 128, 128)},
    };
    const QImage picture = noisy(64, 128);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        resetDelegate();
        const QByteArray whole = encoded(picture, QString::fromLatin1(c.type));
        // Half of the bytes keeps the header and the upper rows and loses the lower ones.
        const QString file = writeFile(c.name, whole.left(whole.size() / 2));
        ScriptedPrompter prompter;
        launch({QUrl::fromLocalFile(file)});
        EXPECT_TRUE(prompter.alerts().isEmpty());
        ASSERT_EQ(controller->documents().size(), 1);
        const auto *document = qobject_cast<ImageDocument *>(controller->documents().first());
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->incomplete);
        EditorWindowController *window = windowOf(document);
        ASSERT_TRUE(window);
        turn();
        EXPECT_EQ(window->status().note(), QStringLiteral("Part of this picture is missing."));
        const CanvasModel &model = modelOf(window);
        const QImage shown = model.activeLayer().pixelImage();
        ASSERT_EQ(shown.size(), picture.size());
        // The canvas counts rows from the bottom: the file's first row is the top one.
        const QColor top = canvasPixel(shown, 10, 127);
        // The tolerance allows for JPEG loss, yet still tells a real row from a missing one: red
        // here is at most 53, while the missing grey is 128, at least 75 away.
        EXPECT_LE(std::abs(top.red() - picture.pixelColor(10, 0).red()), 40) << "the first row came";
        EXPECT_EQ(top.alpha(), 255);
        const QColor bottom = canvasPixel(shown, 10, 0);
        // A fully transparent pixel has no colour worth comparing, so alpha decides for PNG. JPEG
        // has no alpha, so its missing rows are known by their grey, within 2.
        if (c.missing.alpha() == 0) {
            EXPECT_EQ(bottom.alpha(), 0);
        } else {
            EXPECT_LE(std::abs(bottom.red() - c.missing.red()), 2);
            EXPECT_LE(std::abs(bottom.green() - c.missing.green()), 2);
        }
        // Walks a copy, because closing a document can change the controller's own list during the
        // loop.
        for (Document *opened : QList<Document *>(controller->documents()))
            opened->close();
        turn();
    }
}
