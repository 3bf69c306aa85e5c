// The quick preview inside the application: the launch gate waits while a panel is open, Return
// opens the shown picture in an editor window through the document controller, and a process
// whose only window was the panel ends when it closes without opening anything.
#include "AppFixture.h"

#include "documents/ImageDocument.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "viewer/preview/PreviewPanel.h"

#include <QPointer>
#include <QTest>

namespace {

class PreviewApp : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        delegate().installMakers();
    }
    void TearDown() override
    {
        PreviewPanel::close();
        Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated, 20000);
        turn();
        AppFixture::TearDown();
    }
    QString picture(const QString &name)
    {
        return writeFile(name, encoded(TestImages::filled(30, 20, Qt::blue), QStringLiteral("public.png")));
    }
    QList<ImageDocument *> images() const
    {
        QList<ImageDocument *> out;
        for (Document *document : controller->documents())
            if (auto *image = qobject_cast<ImageDocument *>(document))
                out << image;
        return out;
    }
    static void showPreview(const QString &file)
    {
        PreviewPanel::show({QUrl::fromLocalFile(file)}, QPointF(100, 100));
        ASSERT_TRUE(PreviewPanel::current());
    }
};

} // namespace

TEST_F(PreviewApp, TheLaunchGateOpensNothingWhileAPanelIsOpen)
{
    ToolSettings::shared()->setStartWith(StartWith::blank);
    showPreview(picture(QStringLiteral("a.png")));
    AppDelegate::planSuppressed = true;
    AppDelegate::runLaunchGate();
    turn();
    EXPECT_TRUE(images().isEmpty());
    EXPECT_FALSE(AppDelegate::planSuppressed);
    EXPECT_FALSE(AppDelegate::lastPlanRun);

    PreviewPanel::close();
    AppDelegate::runLaunchGate();
    turn();
    EXPECT_EQ(images().size(), 1);
    EXPECT_TRUE(AppDelegate::lastPlanRun);
}

TEST_F(PreviewApp, ReturnOpensThePictureInAnEditorWindowAndThePanelGoesASecondLater)
{
    const QString file = picture(QStringLiteral("shown.png"));
    showPreview(file);
    QPointer<PreviewPanel> panel = PreviewPanel::current();
    QTest::keyClick(panel, Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(waitUntil([&] { return images().size() == 1; }, 20000));
    ImageDocument *document = images().first();
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(file));
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    EXPECT_TRUE(pictures().hasDocumentWindow());
    EXPECT_TRUE(waitUntil([&] { return !panel; }, 3000));
    EXPECT_FALSE(PreviewPanel::current());
    EXPECT_EQ(quits, 0);
}

TEST_F(PreviewApp, ClosingThePanelEndsAProcessThatHadNothingElseToShow)
{
    // The panel is the only window: replaced by a new one it ends nothing; closed unopened, the
    // process ends with status 0.
    showPreview(picture(QStringLiteral("a.png")));
    showPreview(picture(QStringLiteral("a2.png")));
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(pictures().hasDocumentWindow()) << "the panel is no document window";
    QTest::keyClick(PreviewPanel::current(), Qt::Key_Escape);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(quitStatus, 0);

    // After Return the opened picture's window takes over: nothing ends.
    quits = 0;
    showPreview(picture(QStringLiteral("b.png")));
    QPointer<PreviewPanel> opening = PreviewPanel::current();
    QTest::keyClick(opening, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return images().size() == 1 && !opening; }, 20000));
    EXPECT_EQ(quits, 0);

    // With an editor window open, closing a panel ends nothing.
    showPreview(picture(QStringLiteral("c.png")));
    PreviewPanel::close();
    turn();
    EXPECT_EQ(quits, 0);
}
