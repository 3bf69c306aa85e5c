// New Image and New from Clipboard through the real dialog, the real clipboard and real
// documents in real windows.
#include "EditorFixture.h"

#include "app/AppDelegate.h"
#include "platform/beep/SystemBeep.h"
#include "documents/support/ModalDriver.h"
#include "editor/SizeDialog.h"
#include "editor/SizeLinker.h"
#include "editor/shell/EditorShell.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace {

// Runs the commands against process-wide state: the installed shell, the tool settings and the
// clipboard. Shell and secondary color are saved and put back around each test, so a test may
// change them freely.
class NewImage : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // install() hands back the shell that was in force, which TearDown() installs again. The
        // empty one has to be in place before AppDelegate adds its operations.
        m_shell = EditorShell::install({});
        AppDelegate::installShellOperations();
        m_secondary = ToolSettings::shared()->secondary();
        // The clipboard outlives a test, and a picture left on it would change the proposed size
        // and keep an empty-clipboard test from beeping.
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }
    void TearDown() override
    {
        ToolSettings::shared()->setSecondary(m_secondary);
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        EditorShell::install(m_shell);
        // The base class is set up first and therefore torn down last.
        EditorFixture::TearDown();
    }

    static void putPicture(const QImage &image)
    {
        // The clipboard takes ownership of the data in setMimeData(), so it is not deleted here.
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), encoded(image, QStringLiteral("public.png")));
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    }
    QList<ImageDocument *> documents() const
    {
        QList<ImageDocument *> out;
        // Documents of other types are skipped and the controller's order is kept; a test takes
        // last() as the document just made.
        for (Document *document : controller->documents())
            if (auto *image = qobject_cast<ImageDocument *>(document))
                out.append(image);
        return out;
    }

    // What the dialog showed, and the answer given to it.
    struct Seen {
        QSize proposed;
        // An empty title doubles as the sign that the dialog has not shown yet; runNewImage()
        // waits on it.
        QString title, message;
        bool backgroundOnly = false;
        Qt::WindowModality modality = Qt::NonModal;
        bool beforeReturn = false;  // the dialog showed before runNewImageDialog returned
    };
    // Runs New Image, answering the dialog with `background` ("OK"), or Cancel without one.
    Seen runNewImage(std::optional<int> background, const std::optional<QUrl> &folder = std::nullopt)
    {
        Seen seen;
        bool inCall = true;
        // The answer must be registered before the dialog is asked for, because the dialog may run
        // to its end inside runNewImageDialog(). The handler writes to locals by reference, which
        // is why this method waits for it before returning.
        whenModal("SizeDialog", [&](QWidget *widget) {
            seen.beforeReturn = inCall;
            auto *dialog = static_cast<SizeDialog *>(widget);
            const SizeLinker &linker = dialog->linker();
            seen.proposed = QSize(linker.widthField->text().toInt(), linker.heightField->text().toInt());
            seen.title = dialog->messageLabel()->text();
            seen.message = dialog->informativeLabel()->text();
            // isVisibleTo() tells whether a field would show with the dialog, apart from whether
            // the dialog itself is on screen yet.
            seen.backgroundOnly = dialog->backgroundMenu() && !dialog->anchorMenu() && !dialog->methodMenu()
                                  && !linker.percentField->isVisibleTo(dialog) && !linker.ratioBox->isVisibleTo(dialog);
            seen.modality = dialog->windowModality();
            // Cancel returns early, so the empty optional is never dereferenced below.
            if (!background) {
                QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
                return;
            }
            // The index is the row in the background menu: 0 Transparent, 1 White, 2 Right Color.
            // It is set before OK, which ends the dialog.
            dialog->backgroundMenu()->setCurrentIndex(*background);
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        });
        AppDelegate::runNewImageDialog(folder);
        // Cleared only once the call is back, so a dialog coming on a later turn records
        // beforeReturn as false.
        inCall = false;
        // With the clipboard decoded on a worker the dialog comes on a later turn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.title.isEmpty(); }, 20000));
        turn();
        return seen;
    }

private:
    EditorShell m_shell;
    QColor m_secondary;
};

TEST_F(NewImage, ProposesTheClipboardPicturesSizeElse800By600AndStartsFromScratchAfterwards)
{
    putPicture(TestImages::filled(1200, 900, Qt::blue));
    Seen seen = runNewImage(0);
    EXPECT_EQ(seen.proposed, QSize(1200, 900));
    EXPECT_EQ(seen.title, QStringLiteral("New Image"));
    EXPECT_EQ(seen.message, QStringLiteral("Choose the size of the new image."));
    EXPECT_TRUE(seen.backgroundOnly) << "option set 8";
    EXPECT_EQ(seen.modality, Qt::ApplicationModal) << "no window";
    ASSERT_EQ(documents().size(), 1);
    const CanvasModel &made = *documents().first()->canvas();
    EXPECT_EQ(QSize(made.width, made.height), QSize(1200, 900));
    // The next size is static state. Left at 1200 by 900, it would carry over to a later blank
    // document.
    EXPECT_EQ(ImageDocument::nextBlankSize, QSizeF(800, 600)) << "reset for the next document";

    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    // No background means Cancel; the count stays at 1 because the first run's document is still
    // open.
    seen = runNewImage(std::nullopt);
    EXPECT_EQ(seen.proposed, QSize(800, 600));
    EXPECT_EQ(documents().size(), 1) << "Cancel opens nothing";
}

TEST_F(NewImage, WithTheClipboardDecodedOnAWorkerTheDialogComesLaterWithTheSameProposal)
{
    // Background reading is switched on in the fixture's controller, so it reaches code that asks
    // shared() only if both are the same object.
    ASSERT_EQ(DocumentController::shared(), controller.get());
    controller->setReadsInBackground(true);
    putPicture(TestImages::filled(1200, 900, Qt::blue));
    Seen seen = runNewImage(0);
    EXPECT_FALSE(seen.beforeReturn) << "nothing waits for the decode";
    EXPECT_EQ(seen.proposed, QSize(1200, 900));
    ASSERT_EQ(documents().size(), 1);
    EXPECT_EQ(QSize(documents().first()->canvas()->width, documents().first()->canvas()->height), QSize(1200, 900));

    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    // This run does not look at beforeReturn: with an empty clipboard either timing passes.
    seen = runNewImage(std::nullopt);
    EXPECT_EQ(seen.proposed, QSize(800, 600));
    EXPECT_EQ(documents().size(), 1);
}

TEST_F(NewImage, TheBackgroundFillsTheNewCanvasAndTheFolderIsWhereItFirstSaves)
{
    // Set to a color unlike white or transparent, so the third case can only pass by taking it
    // from the settings.
    ToolSettings::shared()->setSecondary(QColor(20, 160, 90));
    const QUrl folder = QUrl::fromLocalFile(TestImages::freshFolder(QStringLiteral("services")));
    struct Case {
        const char *name;
        int background;
        QColor pixel;
    };
    const QList<Case> cases{
        {"Transparent", 0, QColor(0, 0, 0, 0)},
        {"White", 1, Qt::white},
        {"Right Color", 2, QColor(20, 160, 90)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Documents pile up over the cases, so the count is compared with the one just before.
        const int before = int(documents().size());
        runNewImage(c.background, folder);
        ASSERT_EQ(documents().size(), before + 1);
        ImageDocument *made = documents().last();
        // The clipboard is empty, so the canvas is 800 by 600 and (400, 300) is its middle. rgba()
        // includes alpha, which tells transparent from opaque black.
        EXPECT_EQ(TestImages::pixel(made->canvas()->activeLayer().pixelImage(), 400, 300).rgba(), c.pixel.rgba());
        EXPECT_EQ(made->saveFolder, folder);
        // Background and folder are handed over in static optionals; one left set would leak into
        // the next document.
        EXPECT_FALSE(ImageDocument::nextBackground);
        EXPECT_FALSE(ImageDocument::nextSaveFolder);
    }
}

TEST_F(NewImage, TheHandBecomesTheBrushASelectionToolStays)
{
    ToolSettings &settings = *ToolSettings::shared();
    struct Case {
        Tool before;
        Tool after;
    };
    // Only the hand is replaced. The lasso and the pencil stand for tools that must survive a new
    // image.
    for (const Case &c : {Case{Tool::hand, Tool::brush}, Case{Tool::lasso, Tool::lasso}, Case{Tool::pencil, Tool::pencil}}) {
        SCOPED_TRACE(rawValue(c.before).toStdString());
        settings.setTool(c.before);
        runNewImage(0);
        EXPECT_EQ(settings.tool(), c.after);
    }
    settings.setTool(Tool::hand);
    runNewImage(std::nullopt);
    EXPECT_EQ(settings.tool(), Tool::hand) << "Cancel changes nothing";
}

TEST_F(NewImage, NewFromClipboardOpensThePictureOrBeeps)
{
    {
        // The counter lives in its own block, so the beep expected here is not mixed with the
        // second half, which must count none.
        ScopedBeepCounter beeps;
        AppDelegate::newFromClipboard();
        EXPECT_EQ(beeps.count(), 1);
        EXPECT_TRUE(documents().isEmpty());
    }
    putPicture(TestImages::filled(30, 20, Qt::red));
    ScopedBeepCounter beeps;
    AppDelegate::newFromClipboard();
    turn();
    EXPECT_EQ(beeps.count(), 0);
    ASSERT_EQ(documents().size(), 1);
    EXPECT_TRUE(TestImages::imagesNear(documents().first()->canvas()->activeLayer().pixelImage(),
                                       TestImages::filled(30, 20, Qt::red)));
    EXPECT_FALSE(ImageDocument::nextImage);
}

TEST_F(NewImage, NewFromClipboardWithTheDecodeOnAWorkerOpensThePictureOnALaterTurnOrBeeps)
{
    ASSERT_EQ(DocumentController::shared(), controller.get());
    controller->setReadsInBackground(true);
    {
        ScopedBeepCounter beeps;
        AppDelegate::newFromClipboard();
        // The failing decode also reports late, so the beep is waited for, not checked straight
        // after the call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return beeps.count() == 1; }, 20000));
        EXPECT_TRUE(documents().isEmpty());
    }
    putPicture(TestImages::filled(30, 20, Qt::red));
    ScopedBeepCounter beeps;
    AppDelegate::newFromClipboard();
    // Holds because no event loop has run since the call, so the worker's result cannot have been
    // delivered yet.
    EXPECT_TRUE(documents().isEmpty()) << "nothing waits for the decode";
    ASSERT_TRUE(QTest::qWaitFor([&] { return documents().size() == 1; }, 20000));
    // Checked after the wait, when a beep from the same decode would already have been counted.
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_TRUE(TestImages::imagesNear(documents().first()->canvas()->activeLayer().pixelImage(),
                                       TestImages::filled(30, 20, Qt::red)));
    EXPECT_FALSE(ImageDocument::nextImage);
}

} // namespace
