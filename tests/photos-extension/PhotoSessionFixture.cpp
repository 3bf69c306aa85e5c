/*
 * Runs a photo editing controller inside a shown window, sends it real mouse events and collects
 * what it hands back when finished. The fixture library made in SetUp has to exist before a test
 * asks for a library input. After that, start comes first: it makes the controller and window that
 * the canvas access, the gestures and finish use without a check. Gestures take canvas points and
 * end in settle, so their queued effects have run when they return.
 */
#include "photos-extension/PhotoSessionFixture.h"

#include "canvas/CanvasView.h"
#include "model/CanvasModel.h"
#include "model/Layer.h"
#include "model/Selection.h"
#include "model/SelectionMode.h"
#include "objects/ToolSettings.h"
#include "support/TestImages.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainterPath>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>

void settle()
{
    // One round can queue work for the next, so the steps repeat. The fixed count keeps an event
    // that posts itself again from holding the test forever.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Deferred deletions are asked for by type, because processEvents called outside a running
        // event loop leaves them queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void PhotoSessionFixture::SetUp()
{
    folder = TestImages::freshFolder(QStringLiteral("session"));
    fixture = PhotoFixtures::make(folder + QStringLiteral("/Kolvane Library.photoslibrary"));
    // Only a plain pointer is handed over; `fixture` keeps the library alive until TearDown has
    // cleared it.
    PhotoLibrary::setShared(fixture.library.get());
    ToolSettings::shared()->setTool(Tool::brush);
}

void PhotoSessionFixture::TearDown()
{
    m_controller.reset();
    m_window.reset();
    // Deletions queued by the controller and window run here, while the shared library is still
    // set.
    settle();
    PhotoLibrary::setShared(nullptr);
}

QString PhotoSessionFixture::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The bytes may still be in the QFile's buffer here; its destructor closes the file, so the
    // caller finds them on disk.
    return path;
}

PhotoEditingInput PhotoSessionFixture::fileInput(const QString &path)
{
    PhotoEditingInput input;
    input.assetId = QStringLiteral("asset/00000000-0000-0000-0000-000000000000");
    input.fullSizeImagePath = path;
    return input;
}

PhotoEditingInput PhotoSessionFixture::libraryInput(const QByteArray &bytes, const QString &name)
{
    PhotoCreationOptions options;
    options.name = name;
    Result<QString> id = fixture.library->createAsset(bytes, options);
    EXPECT_TRUE(id) << (id ? QString() : id.error().message).toStdString();
    if (!id)
        return {};
    // The callback answers false to whatever adjustment data it is shown, so no earlier edit is
    // claimed as one that can be resumed.
    Result<PhotoEditingInput> input =
        fixture.library->contentEditingInput(*id, [](const PhotoAdjustmentData &) { return false; });
    EXPECT_TRUE(input);
    return input ? *input : PhotoEditingInput{};
}

PhotoEditingViewController &PhotoSessionFixture::start(const PhotoEditingInput &input, const QImage &placeholder)
{
    // A second start in the same test keeps the controller and window and only begins editing
    // anew.
    if (!m_controller) {
        m_controller = std::make_unique<PhotoEditingViewController>();
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_controller->view());
        m_window->resize(PhotoEditingViewController::viewWidth, PhotoEditingViewController::viewHeight);
        m_window->show();
        m_window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window.get());
    }
    m_controller->startContentEditing(input, placeholder);
    settle();
    return *m_controller;
}

CanvasView &PhotoSessionFixture::canvas()
{
    return *m_controller->canvasView();
}

QImage PhotoSessionFixture::picture()
{
    return m_controller->model()->activeLayer().pixelImage();
}

void PhotoSessionFixture::mouse(QEvent::Type type, QPointF canvasPoint, Qt::MouseButton button,
                                Qt::MouseButtons buttons)
{
    CanvasView &view = canvas();
    const QPointF local = view.widgetPoint(view.viewPoint(canvasPoint));
    QMouseEvent event(type, local, view.mapTo(view.window(), local), view.mapToGlobal(local), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

void PhotoSessionFixture::drag(QPointF from, QPointF to)
{
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const QPointF delta = to - from;
    // About one move for every 4 units along the longer axis, and at least one. A drag by (10, -3)
    // gives 10 / 4 = 2 moves of (5, -1.5) each.
    const int steps = std::max(1, int(std::max(std::abs(delta.x()), std::abs(delta.y())) / 4));
    for (int i = 1; i <= steps; ++i)
        mouse(QEvent::MouseMove, from + delta * (double(i) / steps), Qt::NoButton, Qt::LeftButton);
    // Qt leaves the released button out of the held buttons, hence NoButton last.
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    settle();
}

void PhotoSessionFixture::stroke()
{
    const CanvasModel &model = *m_controller->model();
    ToolSettings::shared()->setTool(Tool::brush);
    settle();
    drag(QPointF(model.width / 3.0, model.height / 2.0), QPointF(model.width * 2 / 3.0, model.height / 2.0));
}

void PhotoSessionFixture::floatBox(QPointF offset)
{
    CanvasModel &model = *m_controller->model();
    QPainterPath box;
    box.addRect(10, 10, 40, 30);
    model.applySelection(*Selection::fromPath(box, false, model.width, model.height), SelectionMode::replace,
                         QStringLiteral("Rectangle Select"));
    ToolSettings::shared()->setTool(Tool::move);
    settle();
    // (30, 25) is the middle of the box, 10 + 40 / 2 and 10 + 30 / 2, so the press lands inside
    // the selection.
    drag(QPointF(30, 25), QPointF(30, 25) + offset);
}

PhotoSessionFixture::Finished PhotoSessionFixture::finish()
{
    struct Shared {
        std::mutex mutex;
        std::optional<Finished> finished;
        std::atomic<bool> returned = false;
    };
    // Held jointly with the completion, so one that comes after the wait has given up still writes
    // to live memory.
    auto shared = std::make_shared<Shared>();
    QThread *main = QThread::currentThread();
    m_controller->finishContentEditing([shared, main](std::optional<PhotoEditingOutput> output) {
        Finished finished{std::move(output), QThread::currentThread() == main, !shared->returned.load()};
        std::lock_guard lock(shared->mutex);
        shared->finished = std::move(finished);
    });
    shared->returned = true;
    const bool done = waitUntil(
        [&] {
            std::lock_guard lock(shared->mutex);
            return shared->finished.has_value();
        },
        10000);
    EXPECT_TRUE(done) << "the completion ran";
    std::lock_guard lock(shared->mutex);
    // With no completion in time this is a default Finished: no output, and flags that say nothing
    // about the run.
    return shared->finished.value_or(Finished{});
}
