// The editor module built for the host, in the host window on a real X server: real mouse and
// key events through the window system, and what the canvas shows.
#ifdef KOLVANE_PHOTOS_MODULE

#include "support/MenuTitles.h"
#include "platform/photoediting/PhotoEditingController.h"
#include "platform/photoediting/PhotoEditingExtension.h"
#include "platform/photoediting/PhotoEditingHost.h"
#include "platform/photoediting/PhotoExtensionLoader.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

// One editor for the whole test process, loaded on the first call. Both statics live until the
// process ends, so every test makes its controller from the same root object.
PhotoEditingExtension &realEditor()
{
    // The loader wants the folder and adds the module's file name itself, so the file name is cut
    // off here.
    static PhotoExtensionLoader loader(QFileInfo(QStringLiteral(KOLVANE_PHOTOS_MODULE)).absolutePath());
    static PhotoEditingExtension *extension = [] {
        const Result<PhotoEditingExtension *> loaded = loader.load();
        EXPECT_TRUE(loaded.has_value()) << loaded.error().message.toStdString();
        return loaded.value_or(nullptr);
    }();
    return *extension;
}

// The visible widget of the class inside `root`, if any.
QWidget *findShown(QWidget *root, const char *className)
{
    // The module's widget classes are not known to this program at compile time, so they are
    // matched by name through Qt's meta-object. Null for no match lets callers wait for a widget
    // to go as well as to come.
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (widget->isVisible() && widget->inherits(className))
            return widget;
    return nullptr;
}

// How many pixels of two grabs of the same size differ clearly.
int differing(const QImage &a, const QImage &b)
{
    // Grabs of different sizes cannot be compared pixel by pixel and count as wholly different.
    if (a.size() != b.size())
        return a.width() * a.height();
    // In this format a pixel is 32 bits wide, which is what allows a scan line to be read as QRgb
    // values.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        // A grey difference above 24 counts: 100 against 130 does, 100 against 120 does not.
        // Slight differences in drawing therefore stay out, and so do two colours of equal grey.
        for (int column = 0; column < x.width(); ++column)
            count += qAbs(qGray(p[column]) - qGray(q[column])) > 24;
    }
    return count;
}

// Puts the real editor into a shown, active host window for each test. Mouse and key events go to
// the window, not to a widget, so Qt itself picks the receiver by position, focus and shortcut,
// which is what these tests are about.
class RealEditorInHostUnderX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture = PhotoFixtures::make(TestImages::freshFolder(QStringLiteral("real-editor")) +
                                      QStringLiteral("/Kolvane Library.photoslibrary"));
        const Result<PhotoEditingInput> input =
            fixture.library->contentEditingInput(fixture.ids.value(QStringLiteral("Large.jpg")),
                                                 [](const PhotoAdjustmentData &) { return false; });
        ASSERT_TRUE(input.has_value());
        controller = realEditor().makeController();
        ASSERT_NE(controller, nullptr);
        // Stands in for the saving side: it drops the output and reports success at once, so
        // nothing is written to the library.
        host = std::make_unique<PhotoEditingHost>(*controller, QStringLiteral("Large.jpg"),
                                                  [](PhotoEditingOutput, std::function<void(Result<void>)> completion) {
                                                      completion({});
                                                  });
        controller->startContentEditing(*input, QImage());
        host->show();
        host->activateWindow();
        // Key events need an active window, and a window manager grants that only some time after
        // it is asked.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        // The editor fits its picture a turn after it starts.
        waitFor(600);
        // The canvas belongs to the host's widget tree. The pointer is only borrowed and is not to
        // be used after the host is destroyed.
        canvas = findShown(host.get(), "CanvasView");
        ASSERT_NE(canvas, nullptr);
    }
    void TearDown() override
    {
        // The host was given a reference to the controller, so it goes first. The wait comes last,
        // when no session is open that could start more work.
        host.reset();
        controller.reset();
        realEditor().waitForBackgroundWork(10000);
    }

    // Turns canvas coordinates into those of the window the events are sent to: with the canvas at
    // (0, 60), the point (10, 10) becomes (10, 70).
    QPoint inWindow(QPoint canvasPoint) const { return canvas->mapTo(host.get(), canvasPoint); }
    QPoint middle() const { return QPoint(canvas->width() / 2, canvas->height() / 2); }
    // Waits for pending repaints, then grabs the canvas alone, so menus and alerts in windows of
    // their own are not in the picture.
    QImage shown() const
    {
        waitFor(100);
        return canvas->grab().toImage();
    }
    void stroke()
    {
        QWindow *window = host->windowHandle();
        // The stroke runs evenly through the middle, from 150 left and 60 above to 150 right and
        // 60 below: ten moves of (30, 12) add up to the (300, 120) of the release.
        const QPoint from = middle() - QPoint(150, 60);
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow(from));
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(window, inWindow(from + QPoint(30 * step, 12 * step)));
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(from + QPoint(300, 120)));
        waitFor(100);
    }
    void keys(QKeyCombination combination)
    {
        QTest::keyClick(host->windowHandle(), combination.key(), combination.keyboardModifiers());
        waitFor(100);
    }
    // Right-clicks the canvas and, once the menu shows, runs `withMenu` on it (the menu may be
    // run in a loop of its own); the menu is closed afterwards unless `withMenu` chose an item.
    void contextMenu(const std::function<void(QMenu *)> &withMenu)
    {
        // The timer has to run before the click, because the click may not return until the menu
        // is closed. Timers still fire in the menu's own loop, so the callback can act on it
        // there.
        bool seen = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || seen)
                return;
            // Set, and the timer stopped, before `withMenu` is called: it may run an event loop
            // itself, and another tick would then handle the same menu twice.
            seen = true;
            poll.stop();
            withMenu(menu);
            if (menu->isVisible())
                menu->close();
        });
        poll.start();
        // Everything the callback captures by reference lives in this function, so the wait below
        // has to finish before it returns.
        QTest::mouseClick(host->windowHandle(), Qt::RightButton, {}, inWindow(middle()));
        EXPECT_TRUE(waitUntil([&] { return seen; }, 5000));
        waitFor(200);
    }
    // Finds a menu entry by its titles: "Filters/Blur…" looks for "Filters", goes into its submenu
    // and looks for "Blur…" there. Null when a title is missing or an entry on the way has no
    // submenu.
    static QAction *item(QMenu *menu, const QString &path)
    {
        QMenu *level = menu;
        const QStringList titles = path.split(u'/');
        for (qsizetype i = 0; i < titles.size(); ++i) {
            QAction *found = nullptr;
            for (QAction *action : level->actions())
                if (shownMenuTitle(action->text()) == titles[i])
                    found = action;
            // The last title gives the action itself, even if it opens a submenu; a caller can
            // then ask it for menu().
            if (!found || i + 1 == titles.size())
                return found;
            level = found->menu();
            if (!level)
                return nullptr;
        }
        return nullptr;
    }

    // Members are destroyed from the last to the first, so the host still goes before the
    // controller if TearDown did not reset them.
    PhotoFixtures::Library fixture;
    std::unique_ptr<PhotoEditingController> controller;
    std::unique_ptr<PhotoEditingHost> host;
    QWidget *canvas = nullptr;
};

} // namespace

TEST_F(RealEditorInHostUnderX11, ABrushDragIsUndoneAndRedoneByTheMenusKeys)
{
    const QImage before = shown();
    EXPECT_FALSE(controller->canUndo());
    stroke();
    const QImage stroked = shown();
    // More than 200 changed pixels prove a stroke. After undo or redo fewer than 20 may remain,
    // which leaves room for small drawing differences.
    EXPECT_GT(differing(before, stroked), 200);
    EXPECT_TRUE(controller->shouldShowCancelConfirmation());

    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_LT(differing(before, shown()), 20);
    EXPECT_TRUE(controller->canRedo());
    keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    EXPECT_LT(differing(stroked, shown()), 20);
    EXPECT_TRUE(controller->canUndo());
}

TEST_F(RealEditorInHostUnderX11, UndoWithTheBlurCardOpenClosesItUnappliedAndUndoesTheStroke)
{
    const QImage before = shown();
    stroke();
    const QImage stroked = shown();
    contextMenu([&](QMenu *menu) {
        QAction *blur = item(menu, QStringLiteral("Filters/Blur…"));
        ASSERT_NE(blur, nullptr);
        // Closed before the action runs, so the card does not open underneath a menu that still
        // holds the input.
        menu->close();
        blur->trigger();
    });
    ASSERT_TRUE(waitUntil([&] { return findShown(host.get(), "AdjustCard") != nullptr; }));
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_TRUE(waitUntil([&] { return findShown(host.get(), "AdjustCard") == nullptr; }));
    // Neither the stroke nor a blur is left on the canvas.
    EXPECT_LT(differing(before, shown()), 20);
    EXPECT_GT(differing(stroked, shown()), 200);
    // A single Ctrl+Z closed the card and took back the stroke, and the card left no step of its
    // own behind.
    EXPECT_FALSE(controller->canUndo());
}

TEST_F(RealEditorInHostUnderX11, CtrlAWhileTypingOnTheCanvasSelectsTheTypedText)
{
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, inWindow(middle()));
    keys(QKeyCombination(Qt::Key_T));
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, inWindow(middle() - QPoint(100, 50)));
    QTextEdit *typing = nullptr;
    // The text field appears some time after the click. It is recognised by having the keyboard
    // focus, which the typed letters need as well.
    ASSERT_TRUE(waitUntil([&] {
        typing = qobject_cast<QTextEdit *>(QApplication::focusWidget());
        return typing != nullptr;
    }));
    for (const char c : {'H', 'e', 'l', 'l', 'o'})
        QTest::keyClick(host->windowHandle(), c);
    waitFor(100);
    keys(Qt::CTRL | Qt::Key_A);
    // Elsewhere Ctrl+A selects on the canvas; while text is being typed the field has to get it
    // first.
    EXPECT_EQ(typing->textCursor().selectedText(), QStringLiteral("Hello"));
    EXPECT_EQ(QApplication::focusWidget(), typing);
    // The tool is kept in the module's settings: the brush again for the next test.
    keys(QKeyCombination(Qt::Key_Escape));
    // Sent after Escape has ended the typing, or it would go into the text as a letter.
    keys(QKeyCombination(Qt::Key_B));
}

TEST_F(RealEditorInHostUnderX11, ReturnAndEscapeGoToTheCanvasNotToDoneOrCancel)
{
    // Reads from the real context menu whether there is a selection: Deselect is enabled only
    // then. contextMenu() closes the menu again, as nothing is chosen from it.
    const auto deselectEnabled = [&] {
        bool enabled = false;
        contextMenu([&](QMenu *menu) {
            QAction *deselect = item(menu, QStringLiteral("Deselect"));
            ASSERT_NE(deselect, nullptr);
            enabled = deselect->isEnabled();
        });
        return enabled;
    };
    EXPECT_FALSE(deselectEnabled());
    // Makes a selection, so that the Escape below has something to do whose effect can be seen.
    keys(Qt::CTRL | Qt::Key_A);
    EXPECT_TRUE(deselectEnabled());
    keys(QKeyCombination(Qt::Key_Return));
    keys(QKeyCombination(Qt::Key_Escape));
    // Escape deselected on the canvas; neither key saved nor asked anything.
    EXPECT_FALSE(deselectEnabled());
    EXPECT_FALSE(host->isSaving());
    EXPECT_EQ(host->alert(), nullptr);
    EXPECT_TRUE(host->isVisible());
    // Select All is a step that changes no pixel: nothing to ask about on Cancel.
    EXPECT_FALSE(controller->shouldShowCancelConfirmation());
}

// The host with the adjust card, the context menu and the cancel question, light and dark; saved
// into the folder KOLVANE_SCREENSHOTS names, when it names one (tools/screenshots.sh runs it at
// 1x and 2x).
TEST_F(RealEditorInHostUnderX11, Screenshots)
{
    const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    // Without a folder only the picture is left out; the wait and all the steps and checks around
    // it still run.
    const auto save = [&](const QString &name) {
        waitFor(300);
        if (folder.isEmpty())
            return;
        QScreen *screen = host->screen();
        const QRect frame = host->frameGeometry().united(host->geometry());
        // Window 0 means the whole screen, cut to the host's frame. Menus and alerts are windows
        // of their own, so grabbing the host widget would leave them out.
        const QPixmap grab = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        EXPECT_TRUE(grab.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    };
    // One stroke serves both rounds: it is never discarded, so Cancel has something to ask about
    // each time.
    stroke();
    for (const bool dark : {false, true}) {
        TestPalettes::ScopedAppPalette palette(dark ? TestPalettes::dark() : TestPalettes::light());
        const QString appearance = dark ? QStringLiteral("dark") : QStringLiteral("light");
        waitFor(300);
        // save() runs an event loop while the menu is open, one reason why contextMenu() stops its
        // timer first.
        contextMenu([&](QMenu *menu) {
            QMenu *filters = item(menu, QStringLiteral("Filters"))->menu();
            QAction *tone = item(menu, QStringLiteral("Adjustments/Brightness & Contrast…"));
            ASSERT_NE(filters, nullptr);
            ASSERT_NE(tone, nullptr);
            save(QStringLiteral("photo-editing-context-menu-") + appearance);
            menu->close();
            tone->trigger();
        });
        ASSERT_TRUE(waitUntil([&] { return findShown(host.get(), "AdjustCard") != nullptr; }));
        save(QStringLiteral("photo-editing-adjust-card-") + appearance);
        keys(QKeyCombination(Qt::Key_Escape));
        QTest::mouseClick(host->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return host->alert() && host->alert()->isVisible(); }));
        save(QStringLiteral("photo-editing-cancel-question-") + appearance);
        // Turns the question down without discarding, so the session goes on into the dark round.
        // The host has to let go of the alert before the next one can be waited for.
        host->alert()->reject();
        ASSERT_TRUE(waitUntil([&] { return !host->alert(); }));
        // The alert had taken the activation, and the next round's keys need the host active
        // again.
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
}

#endif
