// Opening a file while its decoder helper is stuck, on a real X server: the program's windows go
// on answering, the open shows its progress after half a second (on the active window, or in a
// small window of its own when there is none), and Cancel ends the open and the helper at once.
#include "EditorFixture.h"

#include "documents/OpenProgress.h"
#include "model/FloatingSelection.h"
#include "platform/beep/SystemBeep.h"
#include "files/KVPFile.h"
#include "model/CanvasModel.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "support/StuckHelperPool.h"
#include "support/TestImages.h"

#include <memory>
#include <optional>
#include <vector>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <signal.h>

namespace {

// Runs opens and pastes against a pool of one decoder helper that has been stopped, so the next
// decode has nowhere else to go. The stop has to come before the open or paste it is meant to hold
// up. begin() returns at once with a shared record that the controller's callback fills later, and
// the tests read that record while they turn the event loop. After Cancel and the end of the
// helper, both tests repeat the same request to show that decoding works again.
class OpeningUnderX11 : public EditorUnderX11 {
protected:
    void SetUp() override
    {
        EditorUnderX11::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // pool would be started for a test that will not run.
        if (IsSkipped())
            return;
        // With one helper in the pool, the helper that gets stopped is the one the next decode
        // needs; with a second, the decode could go round it.
        m_helpers.emplace(1, QStringLiteral("kolvane-decoder-test"));
        // The tests expect the open to return before its callback has run, which needs the reading
        // off the calling thread.
        controller->setReadsInBackground(true);
    }
    void TearDown() override
    {
        // The editor is taken down first, while the helper pool it may still be using exists.
        EditorUnderX11::TearDown();
        m_helpers.reset();
    }

    // The pool's one idle helper, stopped as a debugger or a hung decoder would leave it.
    pid_t stopHelper() { return m_helpers->stopNextHelper(); }
    // Signal 0 delivers nothing and just asks whether the process exists. ESRCH alone counts as
    // gone: a refusal such as EPERM means it is still there. An ended process its parent has not
    // yet reaped still answers, so this turns true after the reaping.
    static bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

    // What the callback reported. The count starts at 0 and is added to, so a second report of the
    // same open would show as 2. The QPointer turns null if the document is deleted.
    struct Opened {
        int calls = 0;
        QPointer<Document> document;
        std::optional<Error> error;
    };
    std::shared_ptr<Opened> begin(const QUrl &url)
    {
        auto opened = std::make_shared<Opened>();
        // The callback holds its own share of the record, so a late answer still has somewhere to
        // write after a failed ASSERT has ended the test.
        controller->openDocumentWithContentsOfURL(url, true, [opened](Document *document, bool, const std::optional<Error> &error) {
            ++opened->calls;
            opened->document = document;
            opened->error = error;
        });
        return opened;
    }

private:
    std::optional<StuckHelperPool> m_helpers;
};

TEST_F(OpeningUnderX11, AStuckHelperLeavesTheWindowsAnsweringAndCancelEndsTheOpenAndTheHelper)
{
    const QImage picture = TestImages::asymmetric(64, 48);
    // One frame, whose first layer is then copied twice under new ids, so that the package has
    // several layers to decode.
    CanvasSnapshot layered = CanvasSnapshot::fromImages({TimedImage{picture, 0.1}}, 0);
    for (int i = 0; i < 2; ++i) {
        LayerSnapshot layer = layered.frames[0].layers[0];
        layer.id = QUuid::createUuid();
        layered.frames[0].layers.append(layer);
    }
    const Result<QByteArray> package = KVPFile::write(layered, std::nullopt);
    ASSERT_TRUE(package);
    struct Case {
        const char *name;
        bool window;  // an editor window shows and is active
        QString fileName;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"with a window", true, QStringLiteral("harbour.png"), encoded(picture, PictureType::png())},
        {"before any window", false, QStringLiteral("harbour.png"), encoded(picture, PictureType::png())},
        // Its layers decode on threads of their own.
        {"a layer package", true, QStringLiteral("harbour.kvp"), *package},
    };
    // The cases share one fixture and one pool, so a pass must end with a working helper and its
    // own windows closed before the next begins.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindowController *window = c.window ? untitledShown(QSize(480, 360)) : nullptr;
        // Taken after the untitled window is made, so its document is included and a cancelled
        // open has to leave the number unchanged.
        const qsizetype documentsBefore = controller->documents().size();
        const pid_t helper = stopHelper();
        ASSERT_GT(helper, 0);
        const QString file = writeFile(c.fileName, c.bytes);
        const QUrl url = QUrl::fromLocalFile(file);

        const std::shared_ptr<Opened> opened = begin(url);
        EXPECT_EQ(opened->calls, 0) << "the open returned without waiting for the helper";

        // The program answers: posted work runs, a menu opens on the screen.
        bool ran = false;
        // A zero timer fires when control gets back to the event loop, so a main thread blocked on
        // the helper would leave ran false.
        QTimer::singleShot(0, qApp, [&ran] { ran = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 500));
        {
            QMenu menu(window ? window->window() : nullptr);
            menu.addAction(QStringLiteral("Probe"));
            // popup() returns at once, where exec() would stay in a loop of its own until the menu
            // closed.
            menu.popup(window ? window->window()->mapToGlobal(QPoint(60, 60)) : QPoint(60, 60));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu, 500)) << "a menu opened while the helper was stuck";
            menu.close();
        }

        // The progress is looked up afresh on every try, since there may be none yet. The 5000 ms
        // is a ceiling for slow machines, not the expected delay.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const OpenProgress *progress = controller->openProgress(url);
            return progress && progress->sheet()->isVisible();
        }, 5000)) << "the progress shows once the decode takes longer than half a second";
        QDialog *sheet = controller->openProgress(url)->sheet();
        const QLabel *message = sheet->findChild<QLabel *>(QStringLiteral("openProgressMessage"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text(), QStringLiteral("Opening “%1”…").arg(c.fileName));
        if (window) {
            EXPECT_EQ(sheet->parentWidget(), window->frame()) << "a sheet of the active window";
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        } else {
            EXPECT_FALSE(sheet->parentWidget()) << "a small window of its own";
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet, 5000));
        // Pictures are saved when the variable names a folder. The package case is left out, as it
        // would write to the same file names as the first case.
        const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
        if (!folder.isEmpty() && window && c.fileName.endsWith(QLatin1String(".png")))
            window->frame()->grab().save(QDir(folder).filePath(QStringLiteral("open-progress@1x.png")));
        if (!folder.isEmpty() && c.fileName.endsWith(QLatin1String(".png")))
            sheet->grab().save(QDir(folder).filePath(QString::fromLatin1(window ? "open-progress-sheet@1x.png" : "open-progress-window@1x.png")));
        EXPECT_EQ(opened->calls, 0);

        auto *buttons = sheet->findChild<QDialogButtonBox *>();
        ASSERT_TRUE(buttons);
        // Cancel may delete the sheet, so from here on it is reached through a guarded pointer.
        const QPointer<QDialog> guarded(sheet);
        // The click is delivered before mouseClick returns, and nothing turns the event loop
        // before the checks below. The callback must therefore have run inside the click itself,
        // not in work posted for later.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        EXPECT_EQ(opened->calls, 1) << "Cancel ends the open at once";
        ASSERT_TRUE(opened->error);
        EXPECT_EQ(opened->error->code, ErrorCode::userCancelled);
        EXPECT_FALSE(opened->document);
        EXPECT_EQ(controller->documents().size(), documentsBefore);
        EXPECT_FALSE(controller->isOpening(url));
        // Either end will do for the sheet: deleted, or still there but hidden.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guarded || !guarded->isVisible(); }, 1000));
        // The process ends in its own time, so this is waited for, unlike the callback.
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone(helper); }, 10000)) << "the stuck helper was ended";

        // A fresh helper reads the file now.
        const std::shared_ptr<Opened> again = begin(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return again->calls > 0; }, 20000));
        EXPECT_FALSE(again->error);
        // The cast gives null both for a missing document and for one of another kind, so the next
        // check covers the two.
        auto *document = qobject_cast<ImageDocument *>(again->document.data());
        ASSERT_TRUE(document);
        EXPECT_EQ(document->canvas()->width, 64);
        document->close();
        if (window)
            window->imageDocument()->close();
        turn();
    }
}

// A paste decodes the clipboard's picture through the helpers too: a stuck one leaves the window
// answering, and Cancel ends the paste and the helper, pasting nothing.
TEST_F(OpeningUnderX11, AStuckHelperLeavesAPasteCancellableAndTheWindowAnswering)
{
    EditorWindowController *window = untitledShown(QSize(480, 360));
    ASSERT_TRUE(window);
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), encoded(TestImages::asymmetric(64, 48), PictureType::png()));
    // The clipboard takes ownership of the data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    CanvasModel &model = *window->imageDocument()->canvas();
    const pid_t helper = stopHelper();
    ASSERT_GT(helper, 0);

    {
        // The counter lives for the cancelled paste alone; the second paste is outside its scope.
        ScopedBeepCounter beeps;
        window->perform(QStringLiteral("paste"));
        bool ran = false;
        QTimer::singleShot(0, qApp, [&ran] { ran = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 500)) << "the window goes on answering";
        OpenProgress *progress = nullptr;
        // A paste has no URL to ask the controller about, so its progress is found among the
        // window's children. The lambda leaves the pointer it found in progress for the checks
        // that follow.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            progress = window->findChild<OpenProgress *>();
            return progress && progress->sheet() && progress->sheet()->isVisible();
        }, 5000));
        EXPECT_EQ(progress->sheet()->findChild<QLabel *>(QStringLiteral("openProgressMessage"))->text(),
                  EditorWindowController::pasteProgressText());
        EXPECT_EQ(progress->sheet()->parentWidget(), window->frame());
        auto *buttons = progress->sheet()->findChild<QDialogButtonBox *>();
        ASSERT_TRUE(buttons);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone(helper); }, 10000)) << "the stuck helper was ended";
        // Nothing happening cannot be waited for, so a late result gets 100 ms to arrive before
        // the checks that nothing was pasted.
        QTest::qWait(100);
        EXPECT_FALSE(model.floating) << "a paste called off pastes nothing";
        EXPECT_EQ(beeps.count(), 0) << "and does not beep either";
    }

    // The picture is still on the clipboard, so the same command can be given again.
    window->perform(QStringLiteral("paste"));
    // Read before the event loop turns, so a paste that decoded on the spot would already have set
    // floating.
    EXPECT_FALSE(model.floating) << "the paste does not wait for its decode";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.floating.has_value(); }, 20000)) << "a fresh helper decodes it";
    // The floating picture keeps the 64 by 48 of the one encoded above.
    EXPECT_EQ(model.floating->rect.size(), QSizeF(64, 48));
}

} // namespace
