// The application's document controller: shared from the start, the request origin, windows,
// and Open… with and without the system's panel.
#include "AppFixture.h"

#include "documents/support/ScriptedPanels.h"
#include "documents/support/ScriptedPrompter.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QAction>

namespace {

class PictureControllerTest : public AppFixture {
protected:
    QUrl picture(const QString &name)
    {
        return QUrl::fromLocalFile(writeFile(name, encoded(TestImages::filled(20, 10, Qt::green), QStringLiteral("public.png"))));
    }
};

TEST_F(PictureControllerTest, TheOriginIsInsideExceptWithinItsScope)
{
    EXPECT_EQ(PictureController::shared(), &pictures());
    EXPECT_FALSE(pictures().other());
    EXPECT_EQ(pictures().requestOrigin(), PictureController::RequestOrigin::inside);
    {
        const PictureController::OriginScope outside(pictures(), PictureController::RequestOrigin::outside);
        EXPECT_EQ(pictures().requestOrigin(), PictureController::RequestOrigin::outside);
        {
            const PictureController::OriginScope inside(pictures(), PictureController::RequestOrigin::inside);
            EXPECT_EQ(pictures().requestOrigin(), PictureController::RequestOrigin::inside);
        }
        EXPECT_EQ(pictures().requestOrigin(), PictureController::RequestOrigin::outside) << "nested scopes restore";
    }
    EXPECT_EQ(pictures().requestOrigin(), PictureController::RequestOrigin::inside);
}

TEST_F(PictureControllerTest, HasADocumentWindowOnlyWhileADocumentHasAWindowController)
{
    EXPECT_FALSE(pictures().hasDocumentWindow()) << "no documents";
    Result<std::unique_ptr<Document>> bare = pictures().makeUntitledDocumentOfType(QStringLiteral("public.png"));
    ASSERT_TRUE(bare);
    pictures().addDocument(bare->release());
    EXPECT_FALSE(pictures().hasDocumentWindow()) << "a document without windows";
    bool opened = false;
    pictures().openDocumentWithContentsOfURL(picture(QStringLiteral("a.png")), true,
                                             [&](Document *document, bool, const std::optional<Error> &) { opened = document; });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(pictures().hasDocumentWindow());
}

TEST_F(PictureControllerTest, OpenUsesTheSystemPanelWhenOneCanBeMade)
{
    const QUrl file = picture(QStringLiteral("chosen.png"));
    PanelMakerGuard panels(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"),
                           [file] { return new ScriptedOpenPanel(QList<QUrl>{file}); });
    delegate().installMakers();
    QAction *open = CommandAction::make(QStringLiteral("openDocument"), nullptr);
    EXPECT_TRUE(CommandRouter::shared().validate(open));
    EXPECT_TRUE(CommandRouter::shared().perform(open));
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->documents().first()->fileURL(), file);
    EXPECT_EQ(controller->recentDocumentURLs().value(0), file);
    delete open;
}

TEST_F(PictureControllerTest, WithoutAPanelOpenOffersTheFoldersAndCancelDoesNothing)
{
    PanelMakerGuard panels(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"), {});
    ScriptedPrompter prompter;
    prompter.choose(QStringLiteral("Cancel"));
    pictures().openDocument();
    ASSERT_EQ(prompter.alerts().size(), 1);
    EXPECT_EQ(prompter.alerts().first().message, QStringLiteral("The system could not show the window for choosing files."));
    EXPECT_TRUE(controller->documents().isEmpty());
}

TEST_F(PictureControllerTest, ClearMenuIsEnabledWhileThereAreRecentDocuments)
{
    delegate().installMakers();
    QAction *clear = CommandAction::make(QStringLiteral("clearRecentDocuments"), nullptr);
    controller->clearRecentDocuments();
    EXPECT_FALSE(CommandRouter::shared().validate(clear));
    controller->noteNewRecentDocumentURL(picture(QStringLiteral("r.png")));
    EXPECT_TRUE(CommandRouter::shared().validate(clear));
    CommandRouter::shared().perform(clear);
    EXPECT_TRUE(controller->recentDocumentURLs().isEmpty());
    delete clear;
}

} // namespace
