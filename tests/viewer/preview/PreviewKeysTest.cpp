// Keys and clicks on the real panel: the key table, modifiers, repeats, the double click, and
// opening with the close a second later.
#include "PreviewFixture.h"

#include "support/Waiting.h"
#include "viewer/preview/PreviewImageView.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewPanel.h"
#include "viewer/preview/PreviewView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using PreviewKeys = PreviewFixture;

} // namespace

// Every case gets a fresh panel on three files and first steps to the middle one, so that a step
// in either direction has somewhere to go and shows in the index. A key the panel leaves alone
// must keep index 1, keep the panel open and open nothing.
TEST_F(PreviewKeys, EachKeyOfTheTableActsOnTheRealPanel)
{
    const QStringList files{picture(QStringLiteral("a.png"), 40, 30), picture(QStringLiteral("b.png"), 40, 30),
                            picture(QStringLiteral("c.png"), 40, 30)};
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int index;     // after the key, from the middle file
        bool open;     // the panel still shows
        bool opened;   // the file went to the editor
    };
    // Shift does not change what an arrow does, while Ctrl, Alt and Meta make the key somebody
    // else's. Qt marks keys of the number pad with KeypadModifier, so that flag must not count as
    // a foreign modifier or the keypad's Enter would stop working.
    const Case cases[] = {
        {"Right steps on", Qt::Key_Right, Qt::NoModifier, 2, true, false},
        {"Down steps on", Qt::Key_Down, Qt::NoModifier, 2, true, false},
        {"Left steps back", Qt::Key_Left, Qt::NoModifier, 0, true, false},
        {"Up steps back", Qt::Key_Up, Qt::NoModifier, 0, true, false},
        {"Shift+Right steps on", Qt::Key_Right, Qt::ShiftModifier, 2, true, false},
        {"Ctrl+Right is not the panel's", Qt::Key_Right, Qt::ControlModifier, 1, true, false},
        {"Alt+Left is not the panel's", Qt::Key_Left, Qt::AltModifier, 1, true, false},
        {"Meta+Down is not the panel's", Qt::Key_Down, Qt::MetaModifier, 1, true, false},
        {"Space closes", Qt::Key_Space, Qt::NoModifier, 1, false, false},
        {"Escape closes", Qt::Key_Escape, Qt::NoModifier, 1, false, false},
        {"Ctrl+Escape is not the panel's", Qt::Key_Escape, Qt::ControlModifier, 1, true, false},
        {"Return opens", Qt::Key_Return, Qt::NoModifier, 1, false, true},
        {"keypad Enter opens", Qt::Key_Enter, Qt::KeypadModifier, 1, false, true},
        {"another key does nothing", Qt::Key_A, Qt::NoModifier, 1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list collects across calls, so it is emptied for each case; otherwise the keypad
        // Enter case would still see the file opened by Return.
        opened.clear();
        PreviewPanel::show(urls(files), QPointF(100, 100));
        PreviewPanel *panel = PreviewPanel::current();
        ASSERT_TRUE(panel);
        PreviewPanel::handleKey(PreviewPanel::Step{1});
        PreviewModel *model = PreviewPanel::currentModel();
        QTest::keyClick(panel, c.key, c.modifiers);
        EXPECT_EQ(model->index(), c.index);
        // Both halves are needed: opening a file hides the panel but leaves it current for about a
        // second, whereas closing takes it away from current() at once.
        EXPECT_EQ(PreviewPanel::current() == panel && panel->isVisible(), c.open);
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0);
        if (c.opened) {
            // Only the file shown at that moment is handed over, not the whole list the panel was
            // given.
            EXPECT_EQ(opened.first(), urls({files[1]}));
        }
        // After Return or Enter the hidden panel is still waiting for its delayed close; closing
        // it here keeps that from reaching into the next case.
        PreviewPanel::close();
    }
    // Checked once for the whole table, so the keys that the panel does not handle are covered
    // too.
    EXPECT_EQ(beeps->count(), 0);
}

// X11 flags the repeats of a held key; each one steps.
TEST_F(PreviewKeys, AHeldArrowStepsOnEveryRepeat)
{
    // Four files leave room for exactly three steps, from index 0 to 3; a repeat that was
    // swallowed would leave the index lower.
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files.append(picture(QStringLiteral("%1.png").arg(i), 40, 30));
    PreviewPanel::show(urls(files), QPointF(100, 100));
    PreviewPanel *panel = PreviewPanel::current();
    for (bool repeat : {false, true, true}) {
        // QTest::keyClick has no argument for auto-repeat, so the events are built by hand: one
        // first press and two repeats. QWidget's default handler ignores a key press, so the event
        // staying accepted shows that the panel took it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(panel, &press);
        EXPECT_TRUE(press.isAccepted());
    }
    EXPECT_EQ(PreviewPanel::currentModel()->index(), 3);
}

// Qt sends key presses to the widget with the focus. If a click on a button could move the focus
// there, Space would press that button instead of closing the panel and the arrows might not
// arrive.
TEST_F(PreviewKeys, NoControlTakesTheFocusFromThePanel)
{
    PreviewPanel::show(urls({picture(QStringLiteral("a.png"), 40, 30)}), QPointF(100, 100));
    PreviewPanel *panel = PreviewPanel::current();
    EXPECT_NE(panel->focusPolicy(), Qt::NoFocus);
    // findChildren searches the whole tree below the panel, so a control nested deep in the view
    // is checked as well.
    for (QWidget *child : panel->findChildren<QWidget *>()) {
        SCOPED_TRACE(child->metaObject()->className());
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(PreviewKeys, TheButtonsAndADoubleClickOnTheImageOpenOrClose)
{
    const QString file = picture(QStringLiteral("a.png"), 40, 30);
    PreviewPanel::show(urls({file}), QPointF(100, 100));
    // The image view is shown only once there is a picture, and a double click needs a visible
    // target, hence the wait.
    settle();
    PreviewImageView *image = PreviewPanel::current()->view()->imageView();
    ASSERT_TRUE(image->isVisible());
    QTest::mouseDClick(image, Qt::LeftButton, Qt::NoModifier, image->rect().center());
    EXPECT_EQ(opened, QList<QList<QUrl>>{urls({file})});
    // The panel is hidden but still current here, so current() can be dereferenced; after the
    // close button below it is null at once.
    EXPECT_FALSE(PreviewPanel::current()->isVisible());

    opened.clear();
    // Showing again replaces the hidden panel. There is no settle() this time, so the open button
    // has to work without waiting for the thumbnail.
    PreviewPanel::show(urls({file}), QPointF(100, 100));
    QTest::mouseClick(PreviewPanel::current()->view()->openButton(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);

    PreviewPanel::show(urls({file}), QPointF(100, 100));
    QTest::mouseClick(PreviewPanel::current()->view()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(PreviewPanel::current());
}

TEST_F(PreviewKeys, OpeningHidesThePanelAtOnceAndClosesItASecondLaterUnlessANewOneShows)
{
    const QString a = picture(QStringLiteral("a.png"), 40, 30);
    const QString b = picture(QStringLiteral("b.png"), 40, 30);
    PreviewPanel::show(urls({a}), QPointF(100, 100));
    // A QPointer turns null when its object is deleted, which lets the test follow the panel
    // itself and not only what current() returns.
    QPointer<PreviewPanel> first = PreviewPanel::current();
    PreviewPanel::openCurrent();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(PreviewPanel::current(), first);
    // Two separate steps: first the panel stops being the current one, then the object is deleted.
    // The limits are generous so that a slow machine does not fail the test.
    EXPECT_TRUE(waitUntil([&] { return !PreviewPanel::current(); }, 3000));
    EXPECT_TRUE(waitUntil([&] { return !first; }, 1000));

    PreviewPanel::show(urls({a}), QPointF(100, 100));
    PreviewPanel::openCurrent();
    // The new panel appears while the close that belongs to the first one is still due.
    PreviewPanel::show(urls({b}), QPointF(100, 100));
    QPointer<PreviewPanel> second = PreviewPanel::current();
    // Longer than the one second delay, so a late close that hit whichever panel is current would
    // have removed the second one by now.
    waitFor(1300);
    EXPECT_EQ(PreviewPanel::current(), second);
    EXPECT_TRUE(second && second->isVisible());
    // The list is not cleared in between: a was opened once in each half, and b was only shown.
    EXPECT_EQ(opened, QList<QList<QUrl>>{urls({a})} + QList<QList<QUrl>>{urls({a})});
}
