// The File Types window's view over a recorded desktop, driven with real clicks; then over
// xdg-mime for real, coming back to the program after a change made elsewhere.
#include "app/FileTypesView.h"

#include "RecordedDesktop.h"

#include "platform/DefaultsStore.h"
#include "support/DesktopSandbox.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"
#include "support/WidgetGrab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Follows a click from a checkbox through the model to the recorded desktop and back into the
// widgets. A test arranges the desktop, calls make to build and show the view, and only then uses
// the helpers, which find widgets by object name: a checkbox carries its MIME type, the labels and
// the progress bar have fixed names. Boxes and buttons change when the desktop has answered, so
// tests wait for the model to be idle before reading them. The last two tests do without the
// fixture and cover the shared window and a change of default made by another program.
class FileTypesViewTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    DefaultsStore store{QStringLiteral("com.lowmarsh.kolvane"), folder.path()};
    RecordedDesktop desktop;
    // Declared last so that it is destroyed first: its registry points to the store and is built
    // from the recorded desktop.
    std::unique_ptr<FileTypesView> view;

    void SetUp() override
    {
        for (const auto &[type, title] : FileTypes::typeList()) {
            desktop.defaults.insert(type, viewer);
            desktop.capable.insert(type, {viewer, me, paint});
        }
    }
    // Call it after arranging the desktop. A second call replaces the earlier view, so pointers to
    // its widgets must not be kept. The parameter lets a test use a real entry file as our own.
    FileTypesView &make(const QString &ourEntry = me)
    {
        FileTypes::Registry registry = desktop.registry(&store);
        registry.me = ourEntry;
        view = std::make_unique<FileTypesView>(registry);
        view->show();
        // An ASSERT would not compile here, because it returns without a value and this method
        // returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    QCheckBox *box(const QString &type) { return view->findChild<QCheckBox *>(type); }
    QPushButton *button(const QString &title)
    {
        for (QPushButton *b : view->findChildren<QPushButton *>())
            if (b->text() == title)
                return b;
        // Titles must match the view's labels to the letter; callers use the result without
        // checking for null.
        return nullptr;
    }
    // The status label is looked up inside the box's own parent, since every row has a label of
    // that name.
    QString status(const QString &type) { return box(type)->parentWidget()->findChild<QLabel *>(QStringLiteral("status"))->text(); }
    // A hidden label may still carry old text, so only a visible one counts as a problem.
    QString problem() { return view->findChild<QLabel *>(QStringLiteral("problem"))->isVisible() ? view->findChild<QLabel *>(QStringLiteral("problem"))->text() : QString(); }
    // Aims near the left edge, where the indicator is. A checkbox wider than its text does not
    // react to clicks in its empty part, so the middle could miss.
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2)); }
    bool settle() { return waitUntil([&] { return !view->types().isBusy(); }, 10000); }
    // The result is in typeList order, and lists compared with it must be too.
    QStringList checked()
    {
        QStringList out;
        for (const auto &[type, title] : FileTypes::typeList())
            if (box(type)->isChecked())
                out << type;
        return out;
    }
};

TEST_F(FileTypesViewTest, TheButtonsFollowWhatIsOurs)
{
    // Adding is possible while at least one type is not ours, removing while at least one is. With
    // png alone out of eight, both buttons are enabled.
    const struct {
        const char *what;
        QStringList ours;
        bool add;
        bool remove;
    } cases[] = {
        {"none ours", {}, true, false},
        {"some ours", {png}, true, true},
        {"all ours", [] { QStringList all; for (const auto &[type, title] : FileTypes::typeList()) all << type; return all; }(), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Sets every type again, so nothing stays ours from the case before.
        for (const auto &[type, title] : FileTypes::typeList())
            desktop.defaults.insert(type, c.ours.contains(type) ? me : viewer);
        make();
        EXPECT_EQ(button(QStringLiteral("Add All Images"))->isEnabled(), c.add);
        EXPECT_EQ(button(QStringLiteral("Remove All Images"))->isEnabled(), c.remove);
        EXPECT_EQ(checked(), c.ours);
    }
}

TEST_F(FileTypesViewTest, OneBoxChangesOneRowOnceTheDesktopAnswers)
{
    make();
    desktop.holding = true;
    click(box(png));
    // A plain QCheckBox toggles on the click itself, so the view has to hold the change back until
    // the rows report png as ours.
    EXPECT_FALSE(box(png)->isChecked()) << "the box waits for the desktop's answer";
    EXPECT_TRUE(view->findChild<QProgressBar *>(QStringLiteral("busy"))->isVisible());
    EXPECT_FALSE(box(gif)->isEnabled()) << "every box is off while busy";
    EXPECT_FALSE(button(QStringLiteral("Add All Images"))->isEnabled());
    // Exactly one request is waiting; answering it is what lets the model finish.
    ASSERT_EQ(desktop.held.size(), 1);
    desktop.held.takeFirst()();
    ASSERT_TRUE(settle());
    EXPECT_EQ(checked(), QStringList{png});
    EXPECT_EQ(desktop.requests, (QList<std::pair<QString, QString>>{{me, png}}));
    EXPECT_FALSE(view->findChild<QProgressBar *>(QStringLiteral("busy"))->isVisible());
    EXPECT_TRUE(box(gif)->isEnabled());
}

TEST_F(FileTypesViewTest, StatusTextsNameTheAppWithoutDotAppOrSayOnlyOurs)
{
    // A real entry file is needed here because the name shown comes from its contents, not from
    // its file name.
    const QString named = DesktopSandbox::addApp(folder.path(), QStringLiteral("viewer.desktop"), QStringLiteral("Viewer.app"), {png});
    desktop.defaults.insert(png, named);
    desktop.defaults.insert(gif, me);
    desktop.capable.insert(gif, {me});  // nothing to hand it back to
    // Without a default the row has no app to name, which is a different case from being only
    // ours.
    desktop.defaults.remove(QStringLiteral("image/bmp"));
    make();
    EXPECT_EQ(status(png), QStringLiteral("opens with Viewer"));
    EXPECT_EQ(status(gif), QStringLiteral("only Kolvane can open these"));
    EXPECT_TRUE(box(gif)->isChecked());
    EXPECT_FALSE(box(gif)->isEnabled()) << "an only-ours box cannot be cleared";
    EXPECT_EQ(status(QStringLiteral("image/bmp")), QStringLiteral("opens with no app"));
}

TEST_F(FileTypesViewTest, DividersStandBetweenRowsButNotUnderTheLast)
{
    make();
    QWidget *card = view->findChild<QWidget *>(QStringLiteral("card"));
    ASSERT_TRUE(card);
    QList<QWidget *> lines;
    int lowestLine = 0;
    int lowestDivider = 0;
    // Direct children only, so the boxes and labels inside the rows are not taken for rows or
    // dividers.
    for (QWidget *child : card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A height of one pixel marks a divider; whatever else stands in the card must be a row of
        // the fixed height.
        if (child->height() == 1) {
            lowestDivider = std::max(lowestDivider, child->geometry().bottom());
        } else {
            lines << child;
            lowestLine = std::max(lowestLine, child->geometry().bottom());
            EXPECT_EQ(child->height(), FileTypesView::rowHeight);
        }
    }
    // With 15 children and 8 rows this leaves 7 dividers, one for each gap.
    const int dividers = int(card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() - lines.size());
    EXPECT_EQ(lines.size(), 8);
    EXPECT_EQ(dividers, 7);
    EXPECT_LT(lowestDivider, lowestLine) << "the last row has no divider under it";
    EXPECT_EQ(view->width(), FileTypesView::windowWidth);
}

TEST_F(FileTypesViewTest, AProblemStaysUntilTheNextAction)
{
    desktop.refusals.insert(png, QStringLiteral("Not allowed."));
    make();
    click(box(png));
    ASSERT_TRUE(settle());
    EXPECT_EQ(problem(), QStringLiteral("PNG: Not allowed."));
    // Reading the desktop again refreshes the rows but must not clear the message; that is left to
    // the next apply.
    view->types().reload();
    QCoreApplication::processEvents();
    EXPECT_EQ(problem(), QStringLiteral("PNG: Not allowed.")) << "a reload keeps it";
    click(box(gif));
    ASSERT_TRUE(settle());
    EXPECT_EQ(problem(), QString());
    // The refused png has to stay unchecked, so only gif is in the list.
    EXPECT_EQ(checked(), QStringList{gif});
}

TEST_F(FileTypesViewTest, Screenshots)
{
    // A variable that is set but empty skips the test as well.
    if (qEnvironmentVariableIsEmpty("KOLVANE_SCREENSHOTS"))
        GTEST_SKIP() << "KOLVANE_SCREENSHOTS is not set";
    const QString named = DesktopSandbox::addApp(folder.path(), QStringLiteral("viewer.desktop"), QStringLiteral("Image Viewer"), {png});
    // The view is given this path as our entry, so ownership and the names shown both come from
    // real files.
    const QString ours = DesktopSandbox::addApp(folder.path(), QStringLiteral("com.lowmarsh.kolvane.desktop"), QStringLiteral("Kolvane"), {png});
    for (const auto &[type, title] : FileTypes::typeList()) {
        desktop.defaults.insert(type, named);
        desktop.capable.insert(type, {named, ours});
    }
    // Sets up one row of each kind for the picture: ours, only ours, without an app and with
    // another app. The refusal of gif stays unseen until gif is clicked.
    desktop.defaults.insert(png, ours);
    desktop.defaults.insert(QStringLiteral("application/x-kolvane-layers"), ours);
    desktop.capable.insert(QStringLiteral("application/x-kolvane-layers"), {ours});
    desktop.defaults.remove(QStringLiteral("image/bmp"));
    desktop.refusals.insert(gif, QStringLiteral("The desktop\u2019s own settings keep another app as the default."));
    for (const bool dark : {false, true}) {
        // Lives for one round of the loop, and the view is built after it, so each view starts out
        // under the palette it is pictured in.
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        desktop.holding = false;
        desktop.requests.clear();
        make(ours);
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*view, QStringLiteral("file-types-mixed") + look);
        // Holding the answer keeps the view busy while its picture is taken.
        desktop.holding = true;
        click(box(QStringLiteral("image/jpeg")));
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*view, QStringLiteral("file-types-busy") + look);
        // One type was clicked, so one answer is waiting and no further request follows it. With
        // several types, held could grow during this loop; take the answers one at a time then.
        for (auto &answer : desktop.held)
            answer();
        desktop.held.clear();
        ASSERT_TRUE(settle());
        desktop.holding = false;
        click(box(gif));
        ASSERT_TRUE(settle());
        QCoreApplication::processEvents();
        WidgetGrab::saveScreenshots(*view, QStringLiteral("file-types-problem") + look);
        // The click made jpeg ours. Giving it back lets the dark round start from the same rows as
        // the light one.
        desktop.defaults.insert(QStringLiteral("image/jpeg"), named);
    }
}

TEST(FileTypesWindowTest, TheWindowIsMadeOnceAndClosingOnlyHidesIt)
{
    // Has to exist before the window is first shown, so that the window's model reads the
    // sandboxed desktop.
    DesktopSandbox sandbox;
    FileTypesView::showWindow();
    // A QPointer turns null when its object is destroyed, which is how the check after closing can
    // tell hidden from deleted.
    QPointer<QWidget> window = FileTypesView::window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("File Types"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    auto *view = window->findChild<FileTypesView *>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width(), FileTypesView::windowWidth);
    EXPECT_EQ(view->types().rows().size(), 8);
    // Kept to compare addresses later: equal ones show that reopening did not build a new model.
    FileTypes *model = &view->types();

    window->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window) << "closing keeps it";
    EXPECT_FALSE(window->isVisible());
    FileTypesView::showWindow();
    EXPECT_EQ(FileTypesView::window(), window.data());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(&window->findChild<FileTypesView *>()->types(), model) << "the same model comes back";
    // The window outlives this test, so it is left hidden.
    window->hide();
}

// The desktop for real: a default changed by another program shows once the program is
// active again.
TEST(FileTypesViewSystemTest, ComingBackAfterAChangeElsewhereUpdatesTheRows)
{
    DesktopSandbox sandbox;
    QTemporaryDir folder;
    DefaultsStore store{QStringLiteral("com.lowmarsh.kolvane"), folder.path()};
    DesktopSandbox::addApp(sandbox.userApplications(), QStringLiteral("com.lowmarsh.kolvane.desktop"), QStringLiteral("Kolvane"), {png});
    DesktopSandbox::addApp(sandbox.systemApplications(), QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), {png});
    DesktopSandbox::write(sandbox.systemApplications() + QStringLiteral("/defaults.list"),
                          "[Default Applications]\nimage/png=viewer.desktop\n");
    FileTypes::Registry registry = FileTypes::Registry::system();
    registry.store = &store;
    FileTypesView view(registry);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *pngBox = view.findChild<QCheckBox *>(png);
    ASSERT_TRUE(pngBox);
    EXPECT_FALSE(pngBox->isChecked());

    // Away from the program, another one makes us the default. (The offscreen platform has no
    // other program to switch to: the application's state changes as the platform reports it.)
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // Blocks until xdg-mime has ended, so the new default is already written when the box is
    // checked for still being clear.
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QStringLiteral("com.lowmarsh.kolvane.desktop"), png}), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pngBox->isChecked()) << "nothing is read while away";

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // The rows may be read some time after the signal, hence the wait instead of a direct check.
    EXPECT_TRUE(waitUntil([&] { return pngBox->isChecked(); }, 10000));
}

} // namespace
