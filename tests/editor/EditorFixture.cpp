#include "EditorFixture.h"

#include "editor/status/EditorStatus.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

void EditorFixture::SetUp()
{
    ImageDocumentsFixture::SetUp();
    windows.reset();  // real windows instead of the fakes
    m_previousMaker = EditorWindowController::install();

    // Every test starts from the same shared settings, whatever the one before changed.
    ToolSettings &settings = *ToolSettings::shared();
    settings.setTool(Tool::brush);
    settings.setOpenIn(OpenIn::newTab);
    settings.setAutoHide(false);
    settings.setFullViewOnStart(false);
    settings.setPanelOnRight(false);
    settings.setStartInViewer(false);
    settings.setStripOnSave(false);
    settings.setZoomToFit(true);
    settings.setShrinkToFit(true);
    settings.setSnaps(true);
    settings.setShowGrid(false);
    DefaultsStore *defaults = settings.defaults();
    for (const char *key : {"LMSideOpen", "LMToolbarOpen", "LMLastOpened", "LMLastPicture"})
        (void)defaults->remove(QString::fromLatin1(key));
    EditorStatus::resetLastFullView();
    WindowTabs::shared().setAllowsTabbing(true);
    turn();
}

void EditorFixture::TearDown()
{
    EditorWindowController::setExportHook({});
    ImageDocumentsFixture::TearDown();
    for (WindowFrame *frame : WindowTabs::shared().frames())
        delete frame;
    turn();
    ImageDocument::setWindowControllerMaker(std::move(m_previousMaker));
    EditorStatus::resetLastFullView();
}

EditorWindowController *EditorFixture::windowOf(const ImageDocument *document)
{
    if (!document)
        return nullptr;
    for (WindowController *controller : document->windowControllers())
        if (auto *editor = qobject_cast<EditorWindowController *>(controller))
            return editor;
    return nullptr;
}

EditorWindowController *EditorFixture::openShown(const QString &name, const QImage &image, const QString &type)
{
    const QString file = writeFile(name, encoded(image, type.isEmpty() ? PictureType::png() : type));
    ImageDocument *document = open(file, true);
    EditorWindowController *window = windowOf(document);
    if (window)
        show(window);
    return window;
}

EditorWindowController *EditorFixture::untitledShown(QSize size)
{
    ImageDocument::nextBlankSize = size;
    Result<Document *> made = controller->openUntitledDocumentAndDisplay(true);
    ImageDocument::nextBlankSize = QSizeF(800, 600);
    EXPECT_TRUE(made);
    EditorWindowController *window = made ? windowOf(qobject_cast<ImageDocument *>(*made)) : nullptr;
    if (window)
        show(window);
    return window;
}

EditorWindowController *EditorFixture::welcomeWindow()
{
    ImageDocument::nextIsFirstBlank = true;
    EditorWindowController *window = untitledShown();
    EXPECT_TRUE(window && window->status().isWelcome() && window->status().viewing());
    return window;
}

void EditorFixture::show(EditorWindowController *window)
{
    window->showWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window->frame()));
    turn();
}

void EditorFixture::turn()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void EditorUnderX11::SetUp()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    EditorFixture::SetUp();
}
