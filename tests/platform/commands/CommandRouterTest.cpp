/*
 * Checks how a command, named by a selector on a QAction, finds the object that answers it. The
 * fixture puts a page in a tabbed window and gives it two recording responders. The tests then
 * send actions through the shared router, by menu, by key or directly, and look at what the
 * responders recorded. The search they expect starts at a focused text field, goes on to the
 * window's responders in order, and ends with those of the application. A window has to be shown
 * and active before its responders take part. The window's own commands and the clipboard's format
 * checks are tested without the router.
 */
#include "platform/commands/ClipboardFormats.h"
#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "platform/commands/TextResponder.h"
#include "platform/commands/WindowResponder.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A responder that answers some selectors, enabled or not as told, and records what it did.
struct FakeResponder : Responder {
    // Inside the initialisers the parameters hide the members of the same name, so the moves empty
    // the parameters.
    FakeResponder(QStringList selectors, QString name) : selectors(std::move(selectors)), name(std::move(name)) {}
    bool implements(const QString &selector) const override { return selectors.contains(selector); }
    // Counts the call and fills in the title even when the answer is no, so tests can tell an item
    // that was refused from one that was not asked about.
    bool validate(const QAction &item, bool targeted, ItemUpdate &update) override
    {
        ++validations;
        lastTargeted = targeted;
        // The object name carries the selector, so the title shows who answered what: the first
        // responder asked about one gives "first one".
        update.title = name + QLatin1Char(' ') + item.objectName();
        // Without a tick the checked state stays unset in the update, which is different from
        // setting it to false.
        if (tick)
            update.checked = *tick;
        return enabled;
    }
    void perform(const QString &selector, QAction *sender) override
    {
        // Does not look at enabled, so a test can see whether the router performed a command
        // without validating it.
        performed << selector;
        lastSender = sender;
    }
    QStringList selectors;
    QString name;
    bool enabled = true;
    // Three states: unset says nothing about a tick, while true and false set one.
    std::optional<bool> tick;
    int validations = 0;
    // Whether the last validation came through an action's own target rather than through the
    // search.
    bool lastTargeted = false;
    QStringList performed;
    QAction *lastSender = nullptr;
};

// A tabbed window with a line edit, a menu bar in its frame, and responders of its own.
class CommandRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = std::make_unique<QWidget>();
        page->resize(500, 300);
        auto *layout = new QVBoxLayout(page.get());
        field = new QLineEdit(page.get());
        // Something other than a text field to take the focus, so that keys and editing commands
        // go past the field.
        other = new QWidget(page.get());
        other->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(field);
        layout->addWidget(other);
        WindowTabs::shared().add(page.get());
        // The order matters: first is asked before second, and both answer shared.
        router().setWindowResponders(page.get(), {&first, &second});
    }
    void TearDown() override
    {
        for (WindowFrame *frame : WindowTabs::shared().frames())
            delete frame;
        page.reset();
        // Carries out deletions that were put off with deleteLater, so no object of this test is
        // still waiting when the next one starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The router is shared by the whole process, so a test that adds an application responder must
    // see that it is gone before that responder is destroyed.
    static CommandRouter &router() { return CommandRouter::shared(); }
    void show()
    {
        WindowTabs::shared().show(page.get());
        // Waits for activation as well as for the window to appear, since the router looks for
        // responders in the key window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
    }
    WindowFrame *frame() const { return WindowTabs::shared().frameOf(page.get()); }
    // An item of a menu in the frame's menu bar.
    QAction *menuItem(const char *selector, const QKeySequence &key = {})
    {
        // The first call builds the menu and attaches it once, and later calls add to the same
        // menu. It needs show() to have run, since the menu bar belongs to the frame.
        if (!menu) {
            // Made after the frame showed: a hidden bar would take its shortcuts with it.
            frame()->menuBar()->show();
            menu = frame()->menuBar()->addMenu(QStringLiteral("Test"));
            router().attach(menu);
        }
        QAction *action = CommandAction::make(QString::fromLatin1(selector), menu);
        action->setText(QStringLiteral("item"));
        action->setShortcut(key);
        menu->addAction(action);
        return action;
    }

    // The page is owned here, while the field and the other widget are its children and go with
    // it.
    std::unique_ptr<QWidget> page;
    QLineEdit *field = nullptr;
    QWidget *other = nullptr;
    // Belongs to the frame's menu bar. GoogleTest makes a new fixture for each test, so it starts
    // as null every time.
    QMenu *menu = nullptr;
    FakeResponder first{{QStringLiteral("one"), QStringLiteral("shared")}, QStringLiteral("first")};
    // Answers undo so that a test can tell the window's undo from the one of a focused text field.
    FakeResponder second{{QStringLiteral("two"), QStringLiteral("shared"), QStringLiteral("undo")}, QStringLiteral("second")};
};

TEST_F(CommandRouterTest, TheFirstImplementerOfTheChainValidatesAndPerforms)
{
    show();
    FakeResponder application({QStringLiteral("two"), QStringLiteral("three")}, QStringLiteral("app"));
    QObject owner;
    router().addApplicationResponder(&owner, &application);

    struct Case {
        const char *selector;
        FakeResponder *expected;  // none: nobody answers
    };
    // Two of the selectors have two takers. First wins shared over second, and second wins two
    // over the application.
    const Case cases[] = {
        {"one", &first}, {"shared", &first}, {"two", &second}, {"three", &application}, {"four", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        std::unique_ptr<QAction> action(CommandAction::make(QString::fromLatin1(c.selector)));
        // Gives the item a text that must survive when nobody answers, as with four.
        action->setText(QStringLiteral("old"));
        EXPECT_EQ(router().validate(action.get()), c.expected != nullptr);
        EXPECT_EQ(action->isEnabled(), c.expected != nullptr);
        EXPECT_EQ(action->text(), c.expected ? c.expected->name + QLatin1Char(' ') + QString::fromLatin1(c.selector)
                                             : QStringLiteral("old"));
        EXPECT_EQ(router().perform(action.get()), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(c.expected->performed.last(), QString::fromLatin1(c.selector));
        }
    }
    // The application also answers two, so a list holding just three shows that the search stopped
    // at second.
    EXPECT_EQ(application.performed, QStringList{QStringLiteral("three")});

    // A disabled first implementer ends the search: the item is disabled, not handed on.
    first.enabled = false;
    // Second answers shared as well, so an unchanged count proves that it was not even asked.
    const int secondValidations = second.validations;
    std::unique_ptr<QAction> shared(CommandAction::make(QStringLiteral("shared")));
    EXPECT_FALSE(router().validate(shared.get()));
    EXPECT_EQ(second.validations, secondValidations);

    // An application responder goes with its owner.
    {
        QObject gone;
        FakeResponder late({QStringLiteral("five")}, QStringLiteral("late"));
        router().addApplicationResponder(&gone, &late);
    }
    // The owner is gone by now, and its going must have unregistered the responder. Otherwise this
    // would reach a destroyed object.
    std::unique_ptr<QAction> five(CommandAction::make(QStringLiteral("five")));
    EXPECT_FALSE(router().validate(five.get()));
    // The responder is a local variable, so it is taken out before it goes out of scope.
    router().removeApplicationResponder(&application);
}

TEST_F(CommandRouterTest, ItemsWithoutASelectorAreLeftAlone)
{
    show();
    QAction carrier(QStringLiteral("Submenu"));
    carrier.setEnabled(false);
    // True here means that the router has no objection. It does not enable the item, which stays
    // disabled as it was set.
    EXPECT_TRUE(router().validate(&carrier));
    EXPECT_FALSE(carrier.isEnabled());
    EXPECT_FALSE(router().perform(&carrier));
}

// The selector two is also answered by second, so a command that slipped past its target would
// show up there.
TEST_F(CommandRouterTest, ATargetedActionReachesItsTargetAloneAndNothingOnceItIsGone)
{
    show();
    auto owner = std::make_unique<QObject>();
    FakeResponder target({QStringLiteral("two")}, QStringLiteral("target"));
    std::unique_ptr<QAction> action(CommandAction::make(QStringLiteral("two")));
    // The owner stands for the target's lifetime. They are separate objects here, so the responder
    // can still be examined after its owner has been deleted.
    CommandRouter::setTarget(action.get(), owner.get(), &target);
    EXPECT_TRUE(CommandRouter::hasTarget(action.get()));
    EXPECT_TRUE(router().validate(action.get()));
    EXPECT_TRUE(target.lastTargeted);
    action->trigger();
    EXPECT_EQ(target.performed, QStringList{QStringLiteral("two")});
    EXPECT_TRUE(second.performed.isEmpty()) << "the chain is not asked";

    // A target that does not answer the selector disables it too.
    std::unique_ptr<QAction> other(CommandAction::make(QStringLiteral("one")));
    CommandRouter::setTarget(other.get(), owner.get(), &target);
    EXPECT_FALSE(router().validate(other.get()));

    owner.reset();
    EXPECT_FALSE(router().validate(action.get()));
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(router().perform(action.get()));
    // Still the one call from before the owner went, so neither the lost target nor the window
    // took the command.
    EXPECT_EQ(target.performed.size(), 1);
    EXPECT_TRUE(second.performed.isEmpty());
}

TEST_F(CommandRouterTest, SendActionPerformsUnvalidated)
{
    show();
    second.enabled = false;
    std::unique_ptr<QAction> sender(CommandAction::make(QStringLiteral("two"), nullptr, 7));
    // The trailing colon is not part of the lookup: two: is performed as two. It goes through
    // although second is disabled, because sending does not ask first.
    EXPECT_TRUE(router().sendAction(QStringLiteral("two:"), sender.get()));
    EXPECT_EQ(second.performed, QStringList{QStringLiteral("two")});
    EXPECT_EQ(second.lastSender, sender.get());
    EXPECT_EQ(CommandAction::tag(second.lastSender), 7);
    EXPECT_EQ(second.validations, 0);
    EXPECT_FALSE(router().sendAction(QStringLiteral("nobody")));
}

TEST_F(CommandRouterTest, WithoutAKeyWindowOnlyTheApplicationAnswers)
{
    // Never shown: no frame, so no key window.
    EXPECT_FALSE(router().keyWindow());
    // The window's first responder knows this selector, but with no key window it is out of reach
    // until the application answers too.
    std::unique_ptr<QAction> one(CommandAction::make(QStringLiteral("one")));
    EXPECT_FALSE(router().validate(one.get()));
    FakeResponder application({QStringLiteral("one")}, QStringLiteral("app"));
    QObject owner;
    router().addApplicationResponder(&owner, &application);
    EXPECT_TRUE(router().validate(one.get()));
    router().removeApplicationResponder(&application);
}

TEST_F(CommandRouterTest, AMenuIsValidatedWhenItIsAboutToShowWithTitlesAndTicks)
{
    show();
    QAction *one = menuItem("one");
    QAction *two = menuItem("two");
    first.tick = true;
    second.enabled = false;
    // Sends the signal by hand, which runs the validation without opening a popup that would grab
    // the input.
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(one->isEnabled());
    // The item was not made checkable here, so it is the tick in the update that made it so.
    EXPECT_TRUE(one->isCheckable());
    EXPECT_TRUE(one->isChecked());
    EXPECT_EQ(one->text(), QStringLiteral("first one"));
    EXPECT_FALSE(two->isEnabled());
    // A refused item still takes the title its responder gave.
    EXPECT_EQ(two->text(), QStringLiteral("second two"));

    // Items added later are routed too.
    QAction *late = menuItem("shared");
    // Triggered without another aboutToShow, so an item's routing does not depend on the menu
    // being shown again.
    late->trigger();
    EXPECT_EQ(first.performed, QStringList{QStringLiteral("shared")});
}

TEST_F(CommandRouterTest, AKeyRefreshesOnlyTheEnabledStateOfItsActionsAndReachesTheFieldWhenDisabled)
{
    show();
    QAction *one = menuItem("one", QKeySequence(Qt::CTRL | Qt::Key_K));
    QAction *two = menuItem("two", QKeySequence(Qt::CTRL | Qt::Key_J));
    Q_EMIT menu->aboutToShow();
    ASSERT_TRUE(one->isEnabled());
    other->setFocus();

    // Enabled: the shortcut runs the command once.
    int triggers = 0;
    // Counts the signal besides what the responder recorded, to catch a key press that fires the
    // action twice.
    QObject::connect(one, &QAction::triggered, [&triggers] { ++triggers; });
    QTest::keyClick(other, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(first.performed, QStringList{QStringLiteral("one")});

    // Disabled since the menu was last shown: the key does nothing, and a field gets it.
    first.enabled = false;
    // If the key refreshed titles too, the item would now read "renamed one".
    first.name = QStringLiteral("renamed");
    // The second action has Ctrl+J, so pressing Ctrl+K must not cause it to be validated.
    const int twoValidations = second.validations;
    field->setFocus();
    field->setText(QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(first.performed.size(), 1);
    EXPECT_FALSE(one->isEnabled());
    EXPECT_EQ(one->text(), QStringLiteral("first one")) << "only the enabled state";
    EXPECT_EQ(second.validations, twoValidations) << "another key's action is left alone";
    // A plain letter shows that the field still takes typing after the refused shortcut. The
    // cursor stands at the end after setText, so abc becomes abck.
    QTest::keyClick(field, Qt::Key_K);
    EXPECT_EQ(field->text(), QStringLiteral("abck"));

    // Enabled again: the key finds it enabled without the menu being opened.
    first.enabled = true;
    // The item was left disabled by the last press, and Qt does not fire the shortcut of a
    // disabled action. It has to be validated again before the key is matched.
    QTest::keyClick(other, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(first.performed.size(), 2);
    EXPECT_TRUE(two->isEnabled());
}

TEST_F(CommandRouterTest, AFocusedTextFieldAnswersItsEditingCommandsFirst)
{
    show();
    field->setText(QStringLiteral("hello world"));
    field->setFocus();
    // Selects the five letters of hello, so the cut below leaves " world" with its leading space.
    field->setSelection(0, 5);
    // Returns the answer with the item's text. The action starts without one, so an empty text
    // means that no title was set.
    auto validate = [](const char *selector) {
        std::unique_ptr<QAction> action(CommandAction::make(QString::fromLatin1(selector)));
        const bool enabled = CommandRouter::shared().validate(action.get());
        return std::make_pair(enabled, action->text());
    };
    EXPECT_EQ(validate("cut"), std::make_pair(true, QString()));
    EXPECT_EQ(validate("selectAll"), std::make_pair(true, QString()));
    // setText clears a line edit's undo history, so there is nothing to undo yet. Second is
    // enabled and answers undo, so being refused shows that the search stopped at the field.
    EXPECT_EQ(validate("undo"), std::make_pair(false, QStringLiteral("Undo"))) << "the field's own undo, not the window's";
    EXPECT_TRUE(router().sendAction(QStringLiteral("cut")));
    EXPECT_EQ(field->text(), QStringLiteral(" world"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    // The cut has given the field something to undo and the clipboard something to paste.
    EXPECT_EQ(validate("undo").first, true);
    EXPECT_EQ(validate("paste").first, true);
    EXPECT_TRUE(router().sendAction(QStringLiteral("undo")));
    EXPECT_EQ(field->text(), QStringLiteral("hello world"));
    EXPECT_TRUE(second.performed.isEmpty());

    // Read-only or password fields refuse what they must.
    field->setReadOnly(true);
    field->selectAll();
    EXPECT_FALSE(validate("cut").first);
    // Copying leaves the text as it is, so a read-only field still allows it where it refuses cut.
    EXPECT_TRUE(validate("copy").first);
    field->setReadOnly(false);
    field->setEchoMode(QLineEdit::Password);
    // A password field must not give its text to the clipboard, even with text selected.
    EXPECT_FALSE(validate("copy").first);

    // Another command, or no field focused: the window's responders.
    EXPECT_EQ(validate("two").second, QStringLiteral("second two"));
    // With the focus off the field, the same selector now falls to the window's second responder.
    other->setFocus();
    EXPECT_EQ(validate("undo").second, QStringLiteral("second undo"));
}

TEST_F(CommandRouterTest, TheWindowEntersAndLeavesFullScreenAndCloses)
{
    show();
    // Asked directly and not through the router, so the results depend on this responder alone.
    WindowResponder responder(page.get());
    auto validate = [&](const char *selector) {
        std::unique_ptr<QAction> action(CommandAction::make(QString::fromLatin1(selector)));
        ItemUpdate update;
        const bool enabled = responder.validate(*action, false, update);
        // The title is read from the update because nothing applies it to the action here. A
        // missing title becomes an empty string.
        return std::make_pair(enabled, update.title.value_or(QString()));
    };
    EXPECT_TRUE(responder.implements(QStringLiteral("performClose")));
    EXPECT_FALSE(responder.implements(QStringLiteral("one")));
    EXPECT_EQ(validate("toggleFullScreen"), std::make_pair(true, QStringLiteral("Enter Full Screen")));
    responder.perform(QStringLiteral("toggleFullScreen"), nullptr);
    EXPECT_TRUE(frame()->isFullScreen());
    EXPECT_EQ(validate("toggleFullScreen").second, QStringLiteral("Exit Full Screen"));
    EXPECT_FALSE(validate("performZoom").first) << "no zoom in full screen";
    responder.perform(QStringLiteral("toggleFullScreen"), nullptr);
    EXPECT_FALSE(frame()->isFullScreen());

    responder.perform(QStringLiteral("performZoom"), nullptr);
    EXPECT_TRUE(frame()->isMaximized());
    // The same command goes both ways: the first call maximises the frame and the second restores
    // it.
    responder.perform(QStringLiteral("performZoom"), nullptr);
    EXPECT_FALSE(frame()->isMaximized());

    EXPECT_TRUE(validate("performClose").first);
    responder.perform(QStringLiteral("performClose"), nullptr);
    // The fixture still owns the page after the close, so it can be asked whether it is visible.
    EXPECT_FALSE(page->isVisible());
}

TEST(ClipboardFormats, PicturesAreToldByTheFormatsAdvertisedUntilTheClipboardChanges)
{
    struct Case {
        const char *format;
        bool image;
    };
    const Case cases[] = {
        {"image/png", true}, {"image/tiff", true}, {"image/jpeg", true}, {"text/plain", false}, {"text/uri-list", false},
    };
    for (const Case &c : cases) {
        // The clipboard takes ownership of the data, so it is not deleted here.
        auto *data = new QMimeData;
        // These bytes are not a picture in any of the formats, so a check that tried to decode
        // them would answer no for image/png.
        data->setData(QString::fromLatin1(c.format), "bytes that are never read");
        QApplication::clipboard()->setMimeData(data);
        // The answer has to follow each change: it is true for image/jpeg and must turn false for
        // text/plain straight after, so one kept from the previous contents would fail.
        EXPECT_EQ(ClipboardFormats::shared().hasImage(), c.image) << c.format;
    }
    QApplication::clipboard()->setText(QStringLiteral("words"));
    EXPECT_TRUE(ClipboardFormats::shared().hasText());
    EXPECT_FALSE(ClipboardFormats::shared().hasImage());
}

} // namespace
