// The four services in this process, as a file manager's entry or another copy asks for them:
// real files, real documents in real windows, the real New Image dialog and clipboard; then a
// launch that runs a service in place of its files.
#include "AppFixture.h"

#include "app/ServiceProvider.h"
#include "documents/support/ModalDriver.h"
#include "documents/support/ScriptedPrompter.h"
#include "editor/SizeDialog.h"
#include "model/CanvasModel.h"
#include "platform/Dispatch.h"
#include "support/TestImages.h"
#include "viewer/preview/PreviewPanel.h"
#include "viewer/preview/PreviewModel.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace {

// Puts service requests to the running program and looks at what they leave behind: open
// documents, alerts, the clipboard, the preview panel or a quit status. A test builds a message
// with service(), passes it to ServiceProvider::perform or to launch(), and calls settle() before
// it checks anything that arrives later. The clipboard and the hooks on ServiceProvider and
// AppDelegate are shared by the whole process, so they are cleared around each test; otherwise one
// test's picture or callback would reach the next.
class Services : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }
    void TearDown() override
    {
        // The hooks hold lambdas that refer to local variables of the test body, which are gone by
        // now. They are dropped before the base class takes the rest down, so that nothing can
        // call them on the way.
        ServiceProvider::showPreview = nullptr;
        AppDelegate::registerServices = nullptr;
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        AppFixture::TearDown();
    }

    // The values are given by position and must follow the order of the message's fields. The
    // pointer "-" stands for a position that is not known.
    static InstanceMessage service(const QString &verb, const QStringList &paths, const QString &pointer = QStringLiteral("-"))
    {
        return {InstanceMessage::Kind::service, {}, verb, pointer, paths};
    }
    // Work goes back and forth between background threads and the event loop: a finished load is
    // taken up by the loop, which may start the next load. One wait would miss that second step,
    // so the two alternate ten times.
    static void settle()
    {
        for (int i = 0; i < 10; ++i) {
            Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
            turn();
        }
    }
    // Keeps the controller's order, which the tests rely on when they compare opening order or
    // take the last document as the newest. Documents of other kinds are left out.
    QList<ImageDocument *> documents() const
    {
        QList<ImageDocument *> out;
        for (Document *document : controller->documents())
            if (auto *image = qobject_cast<ImageDocument *>(document))
                out.append(image);
        return out;
    }
    // A document without a file gives an empty name instead of being skipped, so the list has as
    // many items as there are image documents.
    QStringList openNames() const
    {
        QStringList out;
        for (ImageDocument *document : documents())
            out.append(document->sourceURL() ? document->sourceURL()->fileName() : QString());
        return out;
    }
    // Answers the New Image dialog with OK and runs the service; the save folder of the
    // picture it made (none when no dialog came or nothing opened).
    std::optional<QUrl> newBlankFolder(const QStringList &paths)
    {
        const qsizetype before = documents().size();
        // Has to be arranged before the service runs: the dialog is modal and waits for an answer,
        // so code after the call would come too late to click OK.
        whenModal("SizeDialog", [](QWidget *widget) {
            QTest::mouseClick(static_cast<SizeDialog *>(widget)->okButton(), Qt::LeftButton);
        });
        bool done = false;
        EXPECT_TRUE(ServiceProvider::perform(service(QStringLiteral("new-blank"), paths), [&] { done = true; }));
        turn();
        EXPECT_TRUE(done);
        // Anything but exactly one new document counts as failure, since last() would then not be
        // the picture this call made.
        if (documents().size() != before + 1)
            return std::nullopt;
        return documents().last()->saveFolder;
    }
};

// One folder and two loose pictures make three documents, as the folder opens at a single picture.
// It is created with b.png named first, so getting a.png shows that the folder's own sorting
// decides.
TEST_F(Services, OpenBrowsesTheFolderAndOpensThePicturesInOrder)
{
    const QString folder = pictureFolder(QStringLiteral("trip"), {QStringLiteral("b.png"), QStringLiteral("a.png")});
    const QString loose = pictureFolder(QStringLiteral("loose"), {QStringLiteral("one.png"), QStringLiteral("-x.png")});
    bool done = false;
    EXPECT_TRUE(ServiceProvider::perform(
        service(QStringLiteral("open"), {folder, loose + QStringLiteral("/one.png"), loose + QStringLiteral("/-x.png")}),
        [&] { done = true; }));
    settle();
    EXPECT_TRUE(done);
    // The folder's listing comes back on its own time; the two pictures open in their order.
    const QStringList names = openNames();
    EXPECT_EQ(names.size(), 3);
    EXPECT_TRUE(names.contains(QStringLiteral("a.png"))) << "the folder from its first picture";
    // Sorted by name, -x.png would come first. Finding it second shows that the order of the
    // request was kept.
    EXPECT_LT(names.indexOf(QStringLiteral("one.png")), names.indexOf(QStringLiteral("-x.png")));
    // A missing name has index -1, which would satisfy the comparison above, so its presence is
    // checked separately.
    EXPECT_GE(names.indexOf(QStringLiteral("one.png")), 0);
}

TEST_F(Services, OfFiftyOneFilesFiftyOpen)
{
    QStringList names;
    // Padded to two digits, p00 to p50, so that the order of the names and the order of the
    // request agree. Comparing with the first fifty also shows that p50 is the one left out.
    for (int i = 0; i < 51; ++i)
        names << QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'));
    const QString folder = pictureFolder(QStringLiteral("many"), names);
    QStringList paths;
    for (const QString &name : names)
        paths << folder + QLatin1Char('/') + name;
    EXPECT_TRUE(ServiceProvider::perform(service(QStringLiteral("open"), paths)));
    settle();
    EXPECT_EQ(openNames(), names.mid(0, 50));
}

// Runs each refusal through the same checks: perform() returns false but still calls the
// completion, one alert with the expected text appears, and no document opens.
TEST_F(Services, WithoutWhatTheyNeedTheyShowTheirErrorAndNothingElse)
{
    const QString missing = QDir::tempPath() + QStringLiteral("/gone.png");
    const struct {
        const char *what;
        QString verb;
        QStringList paths;
        QByteArray clipboard;  // for new-from-image: PNG bytes that do not decode
        QString error;
    } cases[] = {
        {"open without files", QStringLiteral("open"), {}, {}, ServiceProvider::noPictures},
        {"open with a missing file only", QStringLiteral("open"), {missing}, {}, ServiceProvider::noPictures},
        {"preview without files", QStringLiteral("preview"), {}, {}, ServiceProvider::noPictures},
        {"preview with a missing file only", QStringLiteral("preview"), {missing}, {}, ServiceProvider::noPictures},
        {"new-blank without files", QStringLiteral("new-blank"), {}, {}, ServiceProvider::noFolder},
        {"new-from-image with an empty clipboard", QStringLiteral("new-from-image"), {}, {}, ServiceProvider::noPicture},
        {"new-from-image with data that does not decode", QStringLiteral("new-from-image"), {}, "\x89PNG broken", ServiceProvider::noPicture},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        if (!c.clipboard.isEmpty()) {
            auto *data = new QMimeData;
            data->setData(QStringLiteral("image/png"), c.clipboard);
            // The clipboard takes ownership of the data, so it must not be deleted here.
            QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        }
        // This flag is static and outlasts a case. Resetting it makes the check at the end speak
        // for the present case alone.
        AppDelegate::planSuppressed = false;
        ScriptedPrompter prompter;
        // The answer is queued before the service runs, so that the alert finds it waiting.
        prompter.answer(0);
        bool done = false;
        EXPECT_FALSE(ServiceProvider::perform(service(c.verb, c.paths), [&] { done = true; }));
        settle();
        EXPECT_TRUE(done);
        EXPECT_EQ(prompter.messages(), QStringList{c.error});
        ASSERT_EQ(prompter.alerts().size(), 1);
        EXPECT_EQ(prompter.alerts().first().buttons, QStringList{QStringLiteral("OK")});
        EXPECT_FALSE(prompter.alerts().first().window) << "its own alert, over no window";
        EXPECT_TRUE(documents().isEmpty());
        EXPECT_FALSE(AppDelegate::planSuppressed) << "a refused preview suppresses nothing";
    }
}

// In the third case the first item is a picture in one folder and the second is another folder.
// Getting the picture's folder shows that position decides, and that a folder is not preferred to
// a file.
TEST_F(Services, NewBlankTargetsTheFolderOfItsFirstItem)
{
    const QString folder = pictureFolder(QStringLiteral("blank"), {QStringLiteral("a.png")});
    const QString other = pictureFolder(QStringLiteral("other"), {QStringLiteral("b.png")});
    const struct {
        const char *what;
        QStringList paths;
        QString folder;
    } cases[] = {
        {"a picture: its folder", {folder + QStringLiteral("/a.png")}, folder},
        {"a folder: that folder", {other}, other},
        {"several: the first decides", {other + QStringLiteral("/b.png"), folder}, other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(newBlankFolder(c.paths), std::optional(QUrl::fromLocalFile(c.folder)));
    }
}

// The two pictures differ in size and colour, so the result shows which was used: 30 by 20 and red
// is the PNG, 50 by 40 and blue would be the TIFF.
TEST_F(Services, NewFromImageTakesThePNGOfPNGAndTIFF)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), encoded(TestImages::filled(30, 20, Qt::red), QStringLiteral("public.png")));
    data->setData(QStringLiteral("image/tiff"), encoded(TestImages::filled(50, 40, Qt::blue), QStringLiteral("public.tiff")));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    EXPECT_TRUE(ServiceProvider::perform(service(QStringLiteral("new-from-image"), {})));
    settle();
    ASSERT_EQ(documents().size(), 1);
    const CanvasModel &made = *documents().first()->canvas();
    EXPECT_EQ(QSize(made.width, made.height), QSize(30, 20));
    EXPECT_EQ(TestImages::pixel(made.activeLayer().pixelImage(), 5, 5).rgba(), QColor(Qt::red).rgba());
    EXPECT_FALSE(ImageDocument::nextImage) << "not for the next document";
}

// Asks for the preview three times: with a position, without one, and with no hook set. b.png is
// named before a.png to show that the files are passed on in the order asked and not sorted.
TEST_F(Services, PreviewHandsTheHookTheFilesAndThePointerItWasAskedWith)
{
    const QString folder = pictureFolder(QStringLiteral("preview"), {QStringLiteral("a.png"), QStringLiteral("b.png")});
    QList<QUrl> shown;
    std::optional<QPoint> at;
    ServiceProvider::showPreview = [&](const QList<QUrl> &urls, QPoint point) {
        shown = urls;
        at = point;
    };
    const QStringList paths{folder + QStringLiteral("/b.png"), folder + QStringLiteral("/a.png")};
    EXPECT_TRUE(ServiceProvider::perform(service(QStringLiteral("preview"), paths, QStringLiteral("40,-7"))));
    EXPECT_TRUE(AppDelegate::planSuppressed) << "at once, before the panel";
    EXPECT_TRUE(shown.isEmpty()) << "the panel comes after the message has returned";
    turn();
    EXPECT_EQ(shown, (QList<QUrl>{QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])}));
    EXPECT_EQ(at, std::optional(QPoint(40, -7)));

    // Where the platform does not tell, the pointer is taken here.
    EXPECT_TRUE(ServiceProvider::perform(service(QStringLiteral("preview"), paths, QStringLiteral("-"))));
    turn();
    EXPECT_EQ(at, std::optional(QCursor::pos()));
    EXPECT_TRUE(documents().isEmpty());

    // Unset, the files show in the quick preview panel, and nothing opens.
    ServiceProvider::showPreview = nullptr;
    EXPECT_TRUE(ServiceProvider::perform(service(QStringLiteral("preview"), paths)));
    settle();
    ASSERT_TRUE(PreviewPanel::currentModel());
    EXPECT_EQ(PreviewPanel::currentModel()->currentURL(), std::optional<QUrl>(QUrl::fromLocalFile(paths[0])));
    EXPECT_TRUE(openNames().isEmpty());
    // The panel is reached through static functions and is not owned by the test, so it is closed
    // here; left open, it would still be there for the next test.
    PreviewPanel::close();
    settle();
}

// The preview refuses nothing a file manager hands it: a folder, alone or among files, is one of
// the panel's items and says in the panel that it cannot be shown; a picture shows by its
// content whatever its name says.
TEST_F(Services, PreviewTakesFoldersAndGoesByContent)
{
    const QString folder = pictureFolder(QStringLiteral("mixed"), {QStringLiteral("a.png")});
    const QString jpegNamedPNG = folder + QStringLiteral("/photo.png");
    // The format is named outright and overrides the extension, which is how the file comes to
    // hold JPEG data under a .png name.
    ASSERT_TRUE(TestImages::filled(64, 48, QColor(200, 40, 40)).save(jpegNamedPNG, "JPEG"));
    const QString pngNamedJPEG = folder + QStringLiteral("/drawing.jpg");
    ASSERT_TRUE(TestImages::filled(30, 20, QColor(40, 40, 200)).save(pngNamedJPEG, "PNG"));
    const QString inner = folder + QStringLiteral("/inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    struct Item {
        QString path;
        // Has three meanings in the cases below: no value, a real size that must match, and an
        // empty QSizeF for a picture that must show but whose size is not compared.
        std::optional<QSizeF> pixels;  // none: the panel says it cannot be shown
    };
    const struct {
        const char *name;
        QList<Item> items;
    } cases[] = {
        {"a JPEG named .png", {{jpegNamedPNG, QSizeF(64, 48)}}},
        {"a PNG named .jpg", {{pngNamedJPEG, QSizeF(30, 20)}}},
        {"a folder alone", {{inner, std::nullopt}}},
        {"a folder among files", {{folder + QStringLiteral("/a.png"), QSizeF()}, {inner, std::nullopt}, {jpegNamedPNG, QSizeF(64, 48)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList paths;
        for (const Item &item : c.items)
            paths << item.path;
        ScriptedPrompter prompter;
        EXPECT_TRUE(ServiceProvider::perform(service(QStringLiteral("preview"), paths)));
        settle();
        EXPECT_TRUE(prompter.messages().isEmpty()) << "no refusal";
        PreviewModel *model = PreviewPanel::currentModel();
        ASSERT_TRUE(model);
        // An assertion rather than an expectation, because the loop below steps through the model
        // once for each expected item.
        ASSERT_EQ(model->files().size(), c.items.size()) << "nothing left out";
        for (qsizetype i = 0; i < c.items.size(); ++i) {
            SCOPED_TRACE(c.items[i].path.toStdString());
            ASSERT_EQ(model->index(), i);
            if (c.items[i].pixels) {
                EXPECT_FALSE(model->problem());
                EXPECT_FALSE(model->image().isNull());
                if (!c.items[i].pixels->isEmpty()) {
                    EXPECT_EQ(model->pixels(), c.items[i].pixels);
                }
            } else {
                EXPECT_EQ(model->problem(), PreviewModel::notAPicture);
            }
            // Moves on to the next item and lets it load, so the index and the picture checked in
            // the next round belong together.
            model->step(1);
            settle();
        }
        PreviewPanel::close();
        settle();
    }
}

TEST_F(Services, ARequestCarriesTheFilesThatMayTravelAndPreviewsPointer)
{
    QList<QUrl> files;
    for (int i = 0; i < InstanceMessage::maxServicePaths + 3; ++i)
        files << QUrl::fromLocalFile(QStringLiteral("/p/%1.png").arg(i));
    // One slash and maxPathBytes letters make a path one byte too long. It stands at index 1,
    // inside the part that would travel, so the checks below show that it is dropped before the
    // number of paths is limited: the other way round, one path fewer than the maximum would
    // remain.
    files.insert(1, QUrl::fromLocalFile(QLatin1Char('/') + QString(InstanceMessage::maxPathBytes, QLatin1Char('l'))));
    const InstanceMessage open = ServiceProvider::request(QStringLiteral("open"), files);
    EXPECT_EQ(open.kind, InstanceMessage::Kind::service);
    EXPECT_EQ(open.pointer, QStringLiteral("-")) << "only preview asks for the pointer";
    ASSERT_EQ(open.paths.size(), InstanceMessage::maxServicePaths);
    EXPECT_EQ(open.paths.at(1), QStringLiteral("/p/1.png")) << "a path too long to travel is left out";
    QCursor::setPos(12, 34);
    const InstanceMessage preview = ServiceProvider::request(QStringLiteral("preview"), {});
    // Compares with the position read back and not with 12,34, since a platform may not let a
    // program move the pointer.
    EXPECT_EQ(preview.pointer, QStringLiteral("%1,%2").arg(QCursor::pos().x()).arg(QCursor::pos().y()));
    EXPECT_TRUE(InstanceMessage::isAcceptablePointer(preview.pointer));
}

// A launch with a service.
TEST_F(Services, ALaunchRunsItsServiceInPlaceOfTheGateAndQueuesTheRegistration)
{
    int registrations = 0;
    AppDelegate::registerServices = [&] { ++registrations; };
    const QString folder = pictureFolder(QStringLiteral("launch"), {QStringLiteral("a.png")});
    launch({}, service(QStringLiteral("open"), {folder + QStringLiteral("/a.png")}));
    settle();
    EXPECT_EQ(openNames(), QStringList{"a.png"});
    EXPECT_FALSE(AppDelegate::lastPlanRun) << "open runs no launch gate";
    EXPECT_EQ(registrations, 1) << "did-finish queues the registration";
    // A picture is open, so the program has to keep running; a service that leaves no window
    // behind ends the launch instead.
    EXPECT_FALSE(quitStatus);
}

TEST_F(Services, APreviewLaunchSuppressesThePlanAndShowsThePreviewAlone)
{
    const QString folder = pictureFolder(QStringLiteral("previewed"), {QStringLiteral("a.png")});
    QList<QUrl> shown;
    ServiceProvider::showPreview = [&](const QList<QUrl> &urls, QPoint) { shown = urls; };
    launch({}, service(QStringLiteral("preview"), {folder + QStringLiteral("/a.png")}, QStringLiteral("5,6")));
    settle();
    EXPECT_EQ(shown, QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("/a.png"))});
    EXPECT_FALSE(AppDelegate::lastPlanRun) << "the gate ran but the suppression kept the plan back";
    // Asks the controller directly, because documents() would pass over a document that is not an
    // image.
    EXPECT_TRUE(controller->documents().isEmpty()) << "no welcome window";
}

// Launches twice, with a service that is refused and with one the user cancels. Neither leaves a
// window, so the program has nothing to stay for and must end with status 0, as neither outcome is
// a failure of the launch.
TEST_F(Services, ALaunchWhoseServiceEndsWithoutAWindowQuitsWithZero)
{
    const struct {
        const char *what;
        InstanceMessage message;
    } cases[] = {
        {"a refused open", service(QStringLiteral("open"), {})},
        {"a cancelled New Image", service(QStringLiteral("new-blank"), {QDir::tempPath()})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, or the 0 from the first launch would satisfy the check after the
        // second.
        quitStatus.reset();
        ScriptedPrompter prompter;
        // The two cases stop at different dialogs: the refused open at an alert, answered by the
        // prompter, and the new picture at the size dialog, where Cancel is clicked. The answer is
        // arranged before the launch, which shows the dialog.
        if (c.message.verb == QLatin1String("open"))
            prompter.answer(0);
        else
            whenModal("SizeDialog", [](QWidget *widget) {
                QTest::mouseClick(static_cast<SizeDialog *>(widget)->cancelButton(), Qt::LeftButton);
            });
        launch({}, c.message);
        settle();
        EXPECT_EQ(quitStatus, std::optional(0));
        EXPECT_FALSE(AppDelegate::lastPlanRun);
        // Each case is a launch of its own, so the delegate of the finished one is reset before
        // the next begins.
        resetDelegate();
    }
}

} // namespace
