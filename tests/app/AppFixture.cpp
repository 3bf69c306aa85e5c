/*
 * Runs the application's delegate inside the test process. SetUp puts a PictureController over the
 * store, installs an empty editor shell and swaps the delegate's scheduler for one that queues
 * steps in `delayed`; TearDown closes the documents, ends the delegate and puts the shell and
 * scheduler back. The delegate is made on first use and then shared by launch and the tests until
 * resetDelegate. Queued steps wait until runDelayed is called with their delay.
 */
#include "AppFixture.h"

#include "documents/ImageDocument.h"
#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "viewer/FolderBrowser.h"

#include <QDir>
#include <QUuid>

void AppFixture::SetUp()
{
    EditorFixture::SetUp();
    useController(std::make_unique<PictureController>(store.get()));
    m_shell = EditorShell::install({});
    m_previousScheduler = AppDelegate::setScheduler([this](int milliseconds, std::function<void()> block) {
        delayed.append({milliseconds, std::move(block)});
    });
    AppDelegate::launchFinished = false;
    AppDelegate::lastPlanRun.reset();
    AppDelegate::planSuppressed = false;
    AppDelegate::launchDate = QDateTime::currentDateTime();
    ToolSettings::shared()->setStartWith(StartWith::ask);
}

void AppFixture::TearDown()
{
    // Iterates over a copy, because closing a document can take it out of the controller's own
    // list.
    for (Document *document : QList(controller->documents()))
        document->close();
    turn();
    m_delegate.reset();
    turn();
    // The installed scheduler captures this fixture, so it must be gone before the fixture is; the
    // delegate ends first, while its steps can still be queued.
    AppDelegate::setScheduler(std::move(m_previousScheduler));
    AppDelegate::launchFinished = false;
    AppDelegate::lastPlanRun.reset();
    AppDelegate::planSuppressed = false;
    EditorShell::install(m_shell);
    ToolSettings::shared()->setStartWith(StartWith::ask);
    EditorFixture::TearDown();
}

void AppFixture::useController(std::unique_ptr<PictureController> replacement)
{
    // The shared controller is the first one alive: the old one goes first.
    controller.reset();
    controller = std::move(replacement);
    controller->setDocumentMaker(
        &ImageDocument::makeDocument,
        QStringLiteral("public.png"));
}

AppDelegate &AppFixture::delegate()
{
    if (!m_delegate) {
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setQuitter([this](int status) {
            quitStatus = status;
            ++quits;
        });
    }
    return *m_delegate;
}

void AppFixture::resetDelegate()
{
    m_delegate.reset();
    turn();
}

AppDelegate &AppFixture::launch(const QList<QUrl> &files, std::optional<InstanceMessage> service)
{
    AppDelegate &made = delegate();
    made.launch(files, std::move(service));
    turn();
    return made;
}

void AppFixture::runDelayed(int milliseconds)
{
    // The due steps are taken out before any runs, since a step may schedule another and so change
    // `delayed` during the loop. With delays 100, 500, 100 queued, runDelayed(100) runs the first
    // and third in order and keeps the 500.
    QList<Delayed> due;
    for (auto it = delayed.begin(); it != delayed.end();) {
        if (it->milliseconds == milliseconds) {
            due << *it;
            it = delayed.erase(it);
        } else {
            ++it;
        }
    }
    for (const Delayed &step : due)
        step.block();
}

QString AppFixture::pictureFolder(const QString &name, const QStringList &files)
{
    // The unique parent folder lets the last path component be exactly `name`, even when two tests
    // use the same one.
    const QString where = TestImages::freshFolder(QUuid::createUuid().toString(QUuid::Id128)) + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(where));
    for (int i = 0; i < files.size(); ++i)
        EXPECT_TRUE(TestImages::filled(30 + i, 20, QColor::fromHsv(i * 90, 200, 220)).save(where + QLatin1Char('/') + files[i], "PNG"));
    return where;
}

EditorWindowController *AppFixture::browsedWindow(const QString &fileName, int milliseconds)
{
    EditorWindowController *found = nullptr;
    // Each pass gives the background work and the browser up to 100 ms, then looks again at the
    // documents; a window counts once its status has a place.
    waitUntil(
        [&] {
            Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 100);
            for (Document *document : controller->documents()) {
                auto *picture = qobject_cast<ImageDocument *>(document);
                if (!picture || !picture->sourceURL() || picture->sourceURL()->fileName() != fileName)
                    continue;
                if (EditorWindowController *window = windowOf(picture)) {
                    window->browser().waitUntilIdle(100);
                    if (window->status().place())
                        found = window;
                }
            }
            return found != nullptr;
        },
        milliseconds);
    return found;
}
