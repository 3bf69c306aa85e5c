// The About panel and the shortcuts help, through the menu commands.
#include "AppFixture.h"

#include "app/AboutPanel.h"
#include "app/Credits.h"
#include "app/MainMenu.h"
#include "documents/support/ScriptedPrompter.h"
#include "objects/Tool.h"
#include "platform/BundleInfo.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "support/OpenedURLs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>

namespace {

// Runs menu commands by selector and, after each test, undoes what would outlast it: the version
// override and the two windows, which are reached through static calls.
class AboutAndHelp : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        delegate().installMakers();
    }
    void TearDown() override
    {
        BundleInfo::useForTesting(std::nullopt);
        if (QWidget *credits = Credits::window())
            credits->hide();
        if (AboutPanel *panel = AboutPanel::panel())
            panel->hide();
        AppFixture::TearDown();
    }
    // Takes the path of a chosen menu item: validated first, then performed. The ASSERT returns
    // from this helper alone, so after a failure the calling test carries on without the command
    // having run.
    static void perform(const char *selector)
    {
        std::unique_ptr<QAction> item(CommandAction::make(QString::fromLatin1(selector), nullptr));
        ASSERT_TRUE(CommandRouter::shared().validate(item.get())) << selector << " is enabled";
        CommandRouter::shared().perform(item.get());
    }
    static QList<QWidget *> visibleWindows()
    {
        QList<QWidget *> windows;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                windows << top;
        return windows;
    }
};

// One case of missing bundle values; `begins` is the whole version label of the About panel but
// just the start of the help title.
struct VersionSeam {
    std::optional<QString> shortVersion;
    std::optional<QString> build;
    QString begins;
};

TEST_F(AboutAndHelp, TheAboutPanelAndTheHelpTitleStateTheVersionText)
{
    const QList<VersionSeam> cases{
        {std::nullopt, QStringLiteral("12"), QStringLiteral("Kolvane Beta (build 12)")},
        {QStringLiteral("0.1.0"), std::nullopt, QStringLiteral("0.1.0 (build ?)")},
    };
    for (const VersionSeam &c : cases) {
        // Nothing closes the panel between the cases, so on the second pass showAbout has to
        // replace the text of the first.
        BundleInfo::useForTesting(BundleInfo{c.shortVersion, c.build, std::nullopt});
        perform("showAbout");
        AboutPanel *panel = AboutPanel::panel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->versionLabel()->text(), c.begins);
        ScriptedPrompter prompter;
        // The answer is given before the command, since the alert is asked and answered while
        // perform runs. A prompter per pass keeps the count of alerts at one.
        prompter.answer(0);
        perform("showHelp");
        ASSERT_EQ(prompter.alerts().size(), 1);
        EXPECT_TRUE(prompter.alerts().first().message.startsWith(c.begins));
    }
}

TEST_F(AboutAndHelp, OneAboutPanelWithTheIconTheBoldNameAndTheCentredCredits)
{
    perform("showAbout");
    AboutPanel *panel = AboutPanel::panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // Closing must not destroy the panel: the same pointer is compared and used after the second
    // showAbout.
    panel->close();
    perform("showAbout");
    EXPECT_EQ(AboutPanel::panel(), panel);
    EXPECT_TRUE(panel->isVisible());
    // topLevelWidgets also lists hidden widgets, so a second panel that was made but not shown
    // would be counted too.
    int panels = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        panels += qobject_cast<AboutPanel *>(top) ? 1 : 0;
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(panel->nameLabel()->text(), MainMenu::appName());
    EXPECT_TRUE(panel->nameLabel()->font().bold());
    EXPECT_TRUE(panel->creditsView()->isReadOnly());
    // These flags allow selecting by mouse and following links, but not selecting by keyboard,
    // which would bring a caret.
    EXPECT_EQ(panel->creditsView()->textInteractionFlags(), Qt::TextBrowserInteraction) << "no caret";
    EXPECT_EQ(panel->creditsView()->document()->toPlainText(), Credits::text(true)->toPlainText());
    EXPECT_EQ(panel->creditsView()->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
}

TEST_F(AboutAndHelp, TheHelpListsTheToolsInOrderThenThePageAndTheNotice)
{
    ScriptedPrompter prompter;
    prompter.answer(0);
    perform("showHelp");
    ASSERT_EQ(prompter.alerts().size(), 1);
    const Alert &alert = prompter.alerts().first();
    EXPECT_TRUE(alert.message.endsWith(QStringLiteral(" \u00B7 keyboard shortcuts")));
    EXPECT_FALSE(alert.window) << "application-modal";
    EXPECT_EQ(alert.buttons, (QStringList{"OK", "Credits & Disclaimer", MainMenu::websiteHost()}));

    // The text is tool lines, an empty line, the page, an empty line and the notice. The tools end
    // at the first double break; the notice starts after the last.
    const qsizetype pageStart = alert.informativeText.indexOf(QStringLiteral("\n\n"));
    ASSERT_GT(pageStart, 0);
    const QStringList tools = alert.informativeText.left(pageStart).split(QLatin1Char('\n'));
    ASSERT_EQ(tools.size(), 28);
    EXPECT_EQ(tools.first(), QStringLiteral("M\tRectangle Select"));
    EXPECT_EQ(tools.last(), QStringLiteral("H\tHand"));
    EXPECT_TRUE(tools.contains(QStringLiteral("B\tBrush")));
    EXPECT_TRUE(tools.contains(QStringLiteral("5\tBlur")));
    // Line i must be the tool at position i of allCases, which checks the order as well as the
    // wording. Digits such as 5 pass through toUpper unchanged.
    for (qsizetype i = 0; i < tools.size(); ++i) {
        const Tool tool = allCases<Tool>().at(i);
        EXPECT_EQ(tools.at(i), shortcut(tool).toUpper() + QLatin1Char('\t') + title(tool));
    }
    const QString rest = alert.informativeText.mid(pageStart);
    const qsizetype noticeStart = rest.lastIndexOf(QStringLiteral("\n\n"));
    // `rest` begins with the double break that ended the tools, so a result of 0 would mean there
    // is no second break and no separate notice.
    ASSERT_GT(noticeStart, 0);
    // The page's paragraphs stand apart: an empty line between each two, never a lone break.
    const QString page = rest.mid(2, noticeStart - 2);
    EXPECT_GT(page.count(QStringLiteral("\n\n")), 5);
    // With the double breaks taken out, a newline that is left was a lone one or the odd one of
    // three. The copy is needed because replace edits in place.
    EXPECT_FALSE(QString(page).replace(QStringLiteral("\n\n"), QString()).contains(QLatin1Char('\n')));
    EXPECT_FALSE(rest.mid(noticeStart + 2).contains(QLatin1Char('\n'))) << "the notice is one paragraph";
    EXPECT_TRUE(rest.mid(noticeStart).contains(QStringLiteral("without warranty")));
    // Linux words for what the page names.
    for (const char *words : {"Ctrl+Shift+I", "hold Ctrl", "Ctrl-click", "Alt", "the file manager, a mail program or a browser",
                              "Preview in Kolvane", "Settings \u25B8 File manager right-click",
                              "the makers of the system and desktop it runs on"})
        EXPECT_TRUE(alert.informativeText.contains(QString::fromUtf8(words))) << words;
    for (const char *mac : {"\u2318", "\u2325", "Finder", "Mail,", "Apple", "Quick Look"})
        EXPECT_FALSE(alert.informativeText.contains(QString::fromUtf8(mac))) << mac;
}

TEST_F(AboutAndHelp, EachHelpButtonOpensWhatItNames)
{
    // Indexes into the alert's buttons: 0 is OK, 1 the credits, 2 the website.
    for (int button : {0, 1, 2}) {
        // Hidden before the windows are listed: credits opened by button 1 would otherwise still
        // show on the pass for button 2 and fail it.
        if (QWidget *credits = Credits::window())
            credits->hide();
        const QList<QWidget *> before = visibleWindows();
        OpenedURLs opened(Credits::website().scheme());
        ScriptedPrompter prompter;
        prompter.answer(button);
        perform("showHelp");
        const bool creditsShown = Credits::window() && Credits::window()->isVisible();
        EXPECT_EQ(creditsShown, button == 1) << button;
        EXPECT_EQ(opened.urls, button == 2 ? QList<QUrl>{Credits::website()} : QList<QUrl>{}) << button;
        if (button == 0) {
            EXPECT_EQ(visibleWindows(), before) << "OK opens nothing";
        }
    }
}

TEST_F(AboutAndHelp, TheWebsiteAndCreditsItemsOpenTheirs)
{
    // Set up before the command, so that the address it opens is recorded.
    OpenedURLs opened(Credits::website().scheme());
    perform("openWebsite");
    EXPECT_EQ(opened.urls, QList<QUrl>{Credits::website()});
    perform("showCredits");
    ASSERT_TRUE(Credits::window());
    EXPECT_TRUE(Credits::window()->isVisible());
}

} // namespace
