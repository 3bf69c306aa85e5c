/*
 * Checks the welcome card over a host window: that its buttons, links and keys reach the right
 * action, that its link back follows the stored last picture, and that it stays centred and
 * repaints with the palette. The fixture fills the card's actions with counters and records what
 * would go to the shell, so a test clicks or types and then compares the counts. The actions are
 * handed over when the card is made, and the last picture is read from the host's store.
 */
#include "panels/WelcomeCard.h"

#include "RevealHost.h"
#include "ShellRecorder.h"
#include "panels/LinkButton.h"
#include "panels/palette/Palette.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QGraphicsEffect>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A card over the canvas of a host window, its actions and the shell's entries counted.
class WelcomeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell = std::make_unique<ShellRecorder>();
        host = std::make_unique<RevealHost>();
        actions.openPicture = [this] { ++openPictures; };
        actions.browseFolder = [this] { ++browseFolders; };
        actions.setViewing = [this](bool viewing) { viewings.append(viewing); };
    }
    void TearDown() override
    {
        // The card uses the host and its store, so it goes first. The recorder was made before
        // both and goes last, so it is there for as long as either could call the shell.
        card.reset();
        host.reset();
        shell.reset();
    }

    void make()
    {
        card.reset(new WelcomeCard(actions, host.get(), &host->store()));
        card->show();
    }
    void setLastPicture(const QString &path)
    {
        // A failed ASSERT leaves only this helper: the test is marked as failed but carries on.
        ASSERT_TRUE(host->store().setValue(QStringLiteral("LMLastPicture"), PlistValue(path)));
    }

    std::unique_ptr<RevealHost> host;
    EditorActions actions;
    std::unique_ptr<WelcomeCard> card;
    int openPictures = 0;
    int browseFolders = 0;
    QList<bool> viewings;
    std::unique_ptr<ShellRecorder> shell;
};

TEST_F(WelcomeFixture, EachButtonAndLinkReachesItsAction)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("Holiday"));
    setLastPicture(QDir(folder).filePath(QStringLiteral("a.png")));  // gone: its folder is browsed
    make();
    // isVisible() is true only when all the parents show as well, so the window has to be up
    // before the back link is checked and clicked.
    host->showActive();
    QTest::mouseClick(card->openButton(), Qt::LeftButton);
    QTest::mouseClick(card->browseButton(), Qt::LeftButton);
    QTest::mouseClick(card->drawButton(), Qt::LeftButton);
    QTest::mouseClick(card->photosLink(), Qt::LeftButton);
    ASSERT_TRUE(card->backLink()->isVisible());
    QTest::mouseClick(card->backLink(), Qt::LeftButton);
    EXPECT_EQ(openPictures, 1);
    EXPECT_EQ(browseFolders, 1);
    // The draw button asks for viewing to be turned off, once, so the list holds a single false.
    EXPECT_EQ(viewings, QList<bool>{false});
    EXPECT_EQ(shell->photos, QStringList{QString()});
    // The folder exists but a.png was never written into it, so the link browses the folder and
    // opens no picture.
    EXPECT_EQ(shell->browsed, QList<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_TRUE(shell->opened.isEmpty());
}

TEST_F(WelcomeFixture, TheBackLinkNamesTheLastPicturesFolderAndIsReadAtEachShow)
{
    make();
    host->showActive();
    // isHidden() gives the link's own state. isVisible() would also be false merely because a
    // parent is hidden.
    EXPECT_TRUE(card->backLink()->isHidden());
    card->hide();
    // Changed while the card is hidden, so the new text can only come from a read at the next
    // show.
    setLastPicture(QStringLiteral("/pics/Holiday/a.png"));
    card->show();
    ASSERT_FALSE(card->backLink()->isHidden());
    EXPECT_EQ(card->backLink()->text(), QStringLiteral("Back to “Holiday”"));
    card->hide();
    setLastPicture(QStringLiteral("/pics/Rome 2019/b.png"));
    card->show();
    EXPECT_EQ(card->backLink()->text(), QStringLiteral("Back to “Rome 2019”"));
}

TEST_F(WelcomeFixture, ReturnAndEnterOpenAPictureWhileTheCardShowsWithTheCanvasFocused)
{
    make();
    host->showActive();
    host->canvas().setFocus();
    // Focus arrives through the window system and may take a moment, hence the wait before any key
    // is sent.
    ASSERT_TRUE(waitUntil([&] { return host->canvas().hasFocus(); }));
    QTest::keyClick(&host->canvas(), Qt::Key_Return);
    // Enter on the keypad is a key of its own and carries the keypad modifier, so both keys are
    // tried: two presses, two calls.
    QTest::keyClick(&host->canvas(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(openPictures, 2);
    EXPECT_TRUE(host->canvas().hasFocus());
    // Without a focus policy, neither a click nor Tab can take the keyboard away from the canvas.
    for (QPushButton *b : {card->openButton(), card->browseButton(), card->drawButton()})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(card->backLink()->focusPolicy(), Qt::NoFocus);

    card->hide();
    QTest::keyClick(&host->canvas(), Qt::Key_Return);
    EXPECT_EQ(openPictures, 2);
    // Hidden and deleted are tried apart. A hidden card has to ignore the key, while a deleted one
    // must have stopped listening, or the key would reach a dead object.
    card.reset();
    QTest::keyClick(&host->canvas(), Qt::Key_Return);
    EXPECT_EQ(openPictures, 2);
}

TEST_F(WelcomeFixture, ItStaysCentredAndTakesNoDrops)
{
    make();
    host->showActive();
    EXPECT_EQ(card->geometry().center(), host->rect().center());
    host->resize(700, 500);
    QCoreApplication::processEvents();
    // Halving an odd difference can put the centre one pixel off. manhattanLength() adds both
    // axes, so one pixel is allowed in total.
    EXPECT_LE((card->geometry().center() - host->rect().center()).manhattanLength(), 1);
    EXPECT_FALSE(card->acceptDrops());
    EXPECT_GT(card->width(), card->openButton()->width() * 3);
}

TEST_F(WelcomeFixture, APaletteSwitchRepaintsTheSameCard)
{
    make();
    card->graphicsEffect()->setEnabled(false);  // the card alone, without its shadow
    const QWidget *same = card.get();
    const QPoint fill(12, card->height() / 2);
    {
        TestPalettes::ScopedAppPalette light(TestPalettes::light());
        const QImage image = WidgetGrab::render(*card, 1);
        EXPECT_EQ(TestImages::pixel(image, fill.x(), fill.y()), QColor(0xFF, 0xFD, 0xF8));
    }
    {
        TestPalettes::ScopedAppPalette dark(TestPalettes::dark());
        // The sampled point scales with the image: x = 12 is read at pixel 24 when the ratio is 2.
        for (const double ratio : {1.0, 2.0}) {
            const QImage image = WidgetGrab::render(*card, ratio);
            EXPECT_EQ(TestImages::pixel(image, int(fill.x() * ratio), int(fill.y() * ratio)), QColor(0x2D, 0x33, 0x3D));
            // The outline just inside the top edge.
            EXPECT_EQ(TestImages::pixel(image, int(card->width() / 2 * ratio), 0), QColor(0x3B, 0x42, 0x4E));
        }
    }
    EXPECT_EQ(card.get(), same);
}

} // namespace
