// The real message boxes: button order, default and escape buttons, keys, plain texts, and
// dismissals; and how the alerts look.
#include "DocumentsFixture.h"

#include "documents/MessageBoxPrompter.h"
#include "documents/PanelFallbacks.h"
#include "documents/SavePanel.h"
#include "documents/support/ModalDriver.h"
#include "platform/codec/PictureType.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace {

// findChildren() returns buttons in object-tree order, which says nothing about where they stand,
// so they are sorted by the global x of their left edges. The box must be shown and laid out
// first, or the positions mean nothing.
QList<QPushButton *> buttonsLeftToRight(QWidget *box)
{
    QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton *a, QPushButton *b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
    return buttons;
}

// The text must match exactly, and the first match wins. A title that no button bears gives
// nullptr.
QPushButton *buttonTitled(QWidget *box, const QString &title)
{
    for (QPushButton *button : box->findChildren<QPushButton *>())
        if (button->text() == title)
            return button;
    return nullptr;
}

// The question that several tests share. The tags in both texts are there on purpose, to show
// whether a label reads them as markup. A window makes the box modal to that window alone, and
// null makes it modal to the whole application.
Alert closeQuestion(QWidget *window = nullptr)
{
    Alert alert;
    alert.message = QStringLiteral("Do you want to save the changes made to “<b>x</b>.png”?");
    alert.informativeText = QStringLiteral("Your <i>changes</i> will be lost if you don’t save them.");
    alert.buttons = {QStringLiteral("Save"), QStringLiteral("Don’t Save"), QStringLiteral("Cancel")};
    // Keys pair with buttons by position: an empty sequence for Save, Ctrl+D for Don’t Save. The
    // list may be shorter than the buttons, so Cancel simply has no entry.
    alert.keys = {QKeySequence(), QKeySequence(Qt::CTRL | Qt::Key_D)};
    alert.window = window;
    return alert;
}

TEST(MessageBoxPrompter, ButtonsStandFromTheFirstAtTheRightWithPlainBoldTexts)
{
    MessageBoxPrompter prompter;
    // The handler has to be in place before run(), because run() returns only once the box has
    // been answered, and the handler is what answers it.
    whenModal("QMessageBox", [](QWidget *box) {
        // Pending show and layout events are handled first, so that the positions compared below
        // are the final ones.
        QApplication::processEvents();
        const QList<QPushButton *> buttons = buttonsLeftToRight(box);
        ASSERT_EQ(buttons.size(), 3);
        // The alert lists Save, Don’t Save, Cancel, and the row reads the other way round: index 0
        // stands at the right end and index 2 at the left.
        EXPECT_EQ(buttons.at(0)->text(), "Cancel");
        EXPECT_EQ(buttons.at(1)->text(), "Don’t Save");
        EXPECT_EQ(buttons.at(2)->text(), "Save");
        EXPECT_TRUE(buttons.at(2)->isDefault());
        // These are the object names QMessageBox gives its own two labels, which it has no
        // accessors for.
        auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(message && informative);
        // With Qt’s automatic text format a file name holding tags would be drawn as markup, so
        // both labels must be plain and show the tags as typed.
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        EXPECT_EQ(message->text(), "Do you want to save the changes made to “<b>x</b>.png”?");
        EXPECT_EQ(informative->text(), "Your <i>changes</i> will be lost if you don’t save them.");
        EXPECT_TRUE(message->font().bold());
        EXPECT_FALSE(informative->font().bold());
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        saveScreenshots(box, QStringLiteral("close-question"));
        // The key goes to the box itself, which passes Return on to its default button. That is
        // Save, hence position 0 from run().
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(prompter.run(closeQuestion()).button, 0);
}

// Each row sends one key and names the position in alert.buttons that it should give, or nullopt
// where no button is chosen.
TEST(MessageBoxPrompter, KeysAnswerByPosition)
{
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool withCancel;
        std::optional<int> expected;
    } cases[] = {
        {"Return takes the first", Qt::Key_Return, Qt::NoModifier, true, 0},
        {"keypad Enter takes the first", Qt::Key_Enter, Qt::KeypadModifier, true, 0},
        {"Ctrl+D takes Don't Save", Qt::Key_D, Qt::ControlModifier, true, 1},
        {"Escape takes Cancel", Qt::Key_Escape, Qt::NoModifier, true, 2},
        {"Escape without Cancel dismisses", Qt::Key_Escape, Qt::NoModifier, false, std::nullopt},
    };
    for (const auto &c : cases) {
        // The window is the box’s parent, so it is declared before the prompter and outlives the
        // run() call below.
        QWidget window;
        window.resize(400, 300);
        window.show();
        Alert alert = closeQuestion(&window);
        // Only the last row leaves Cancel out. Escape then has no button to stand for, and the
        // answer is nullopt instead of a position.
        if (!c.withCancel)
            alert.buttons = {QStringLiteral("Revert"), QStringLiteral("Keep")};
        whenModal("QMessageBox", [&](QWidget *box) {
            EXPECT_EQ(box->windowModality(), Qt::WindowModal) << c.name;
            EXPECT_EQ(box->parentWidget(), &window) << c.name;
            // Shortcuts such as Ctrl+D are matched only in the active window, so the box must be
            // active before the key is sent.
            box->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(box)) << c.name;
            // A typed key reaches the widget with the focus, so the test aims there and falls back
            // to the box when nothing has it.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            QTest::keyClick(target, c.key, c.modifiers);
            // A button's own key clicks it with a short animation.
            if (!QTest::qWaitFor([box] { return !box->isVisible(); }, 2000)) {
                ADD_FAILURE() << c.name << ": the key did not answer";
                // A box that ignored the key would keep run() waiting, so it is closed by hand
                // after the failure is noted and the remaining rows still run.
                static_cast<QDialog *>(box)->done(0);
            }
        });
        MessageBoxPrompter prompter;
        EXPECT_EQ(prompter.run(alert).button, c.expected) << c.name;
    }
}

// QMessageBox treats a lone button as its escape button, so Escape on a box with just Discard
// could count as choosing it. Here it must give no answer. Closing the two-button box must give
// none either, even though Cancel is present and Escape would take it.
TEST(MessageBoxPrompter, ClosingTheBoxOrEscapingALoneButtonIsNoAnswer)
{
    for (const bool lone : {true, false}) {
        Alert alert;
        alert.message = QStringLiteral("Discard the copies?");
        alert.buttons = lone ? QStringList{QStringLiteral("Discard")} : QStringList{QStringLiteral("Recover"),
                                                                                     QStringLiteral("Cancel")};
        // Position 0 is Discard in the lone case and Recover in the other.
        alert.destructive = 0;
        alert.checkBox = QStringLiteral("Don’t show this again");
        whenModal("QMessageBox", [lone](QWidget *box) {
            // The tick is set before the dismissal because the answer carries the check box state
            // even when no button was chosen.
            box->findChild<QCheckBox *>()->setChecked(true);
            if (lone)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
        MessageBoxPrompter prompter;
        const AlertAnswer answer = prompter.run(alert);
        EXPECT_EQ(answer.button, std::nullopt) << lone;
        EXPECT_TRUE(answer.checked) << lone;
    }
}

// The button is found by its title, and the answer is its index in alert.buttons, not its place on
// screen: Save stands furthest right yet answers 0. An alert without a check box answers
// unchecked.
TEST(MessageBoxPrompter, ClickingAButtonAnswersItsPosition)
{
    for (int index = 0; index < 3; ++index) {
        Alert alert = closeQuestion();
        whenModal("QMessageBox", [&](QWidget *box) {
            QTest::mouseClick(buttonTitled(box, alert.buttons.at(index)), Qt::LeftButton);
        });
        MessageBoxPrompter prompter;
        EXPECT_EQ(prompter.run(alert), (AlertAnswer{index, false}));
    }
}

TEST(MessageBoxPrompter, TheDestructiveButtonIsMarked)
{
    Alert alert;
    alert.message = QStringLiteral("Recover 3 unsaved pictures?");
    alert.buttons = {QStringLiteral("Recover"), QStringLiteral("Ask Next Time"), QStringLiteral("Discard")};
    // An index into the buttons, so 2 is Discard.
    alert.destructive = 2;
    whenModal("QMessageBox", [](QWidget *box) {
        QPushButton *discard = buttonTitled(box, QStringLiteral("Discard"));
        ASSERT_TRUE(discard);
        EXPECT_TRUE(discard->property("destructive").toBool());
        // The property alone would not show, so the text colour must also differ from that of an
        // ordinary button in the same box.
        EXPECT_NE(discard->palette().color(QPalette::ButtonText),
                  buttonTitled(box, QStringLiteral("Recover"))->palette().color(QPalette::ButtonText));
        // Closes the box without choosing a button; this test ignores the answer.
        static_cast<QDialog *>(box)->done(0);
    });
    MessageBoxPrompter prompter;
    prompter.run(alert);
}

// A short message with short buttons must not squeeze the explanation into a narrow column:
// the texts lay out at an alert's width, and nothing is clipped.
TEST(MessageBoxPrompter, TextsLayOutAtAnAlertsWidth)
{
    Alert combine;
    combine.message = QStringLiteral("Combine the layers?");
    combine.informativeText = QStringLiteral("Saving as PNG will combine the layers into one picture. They stay in "
                                             "this window until you close it; File ▸ Save Layer Package (.kvp) "
                                             "keeps them in a file.");
    combine.buttons = {QStringLiteral("Save as PNG"), QStringLiteral("Cancel")};
    combine.checkBox = QStringLiteral("Don’t show this again");
    Alert plain;
    plain.message = QStringLiteral("Nothing is selected.");
    plain.informativeText = QStringLiteral("Select part of the picture first, or choose Select ▸ All.");
    plain.buttons = {QStringLiteral("OK")};
    // The three alerts differ in what could set the width: a long explanation with a check box,
    // short texts over a single button, and a message longer than its explanation.
    const struct {
        const char *name;
        Alert alert;
    } cases[] = {{"combine-question", combine}, {"lone-button", plain}, {"close-question", closeQuestion()}};
    for (const auto &c : cases) {
        whenModal("QMessageBox", [&c](QWidget *box) {
            QApplication::processEvents();
            auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_TRUE(message && informative) << c.name;
            // The explanation gets at least 300 pixels, and the whole box stays within 600, so
            // neither a narrow column nor an overlong line passes.
            EXPECT_GE(informative->width(), 300) << c.name;
            EXPECT_LE(box->width(), 600) << c.name;
            // heightForWidth() is the height the wrapped text needs at the label’s present width.
            // A lower label would cut off its last lines.
            EXPECT_GE(informative->height(), informative->heightForWidth(informative->width())) << c.name;
            // A wrapped message can lose lines at the bottom, so its height is checked. An
            // unwrapped one can only be cut at the side, so its width is.
            if (message->wordWrap())
                EXPECT_GE(message->height(), message->heightForWidth(message->width())) << c.name;
            else
                EXPECT_GE(message->width(), message->sizeHint().width()) << c.name;
            // No more lines than the text takes in a 300-pixel column.
            const QFontMetrics metrics(informative->font());
            const QMargins margins = informative->contentsMargins();
            // The margins come off before dividing, so that only text is counted: a needed height
            // of 52 with margins of 2 and 2 and a line spacing of 16 gives 48 / 16 = 3 lines.
            const int lines = (informative->heightForWidth(informative->width()) - margins.top() - margins.bottom()) /
                              metrics.lineSpacing();
            // The rectangle is far taller than the text, so only its 300-pixel width decides where
            // lines break.
            const int at300 = metrics.boundingRect(QRect(0, 0, 300, 10000), Qt::TextWordWrap, informative->text())
                                  .height() / metrics.lineSpacing();
            EXPECT_LE(lines, at300) << c.name;
            // The string_view makes this a comparison of characters; two plain char pointers would
            // compare addresses.
            if (c.name == std::string_view("combine-question"))
                saveScreenshots(box, QStringLiteral("combine-question"));
            static_cast<QDialog *>(box)->done(0);
        });
        MessageBoxPrompter prompter;
        prompter.run(c.alert);
    }
}

TEST(AlertScreenshots, TheSaveFallbackAlert)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Without a Desktop folder the fallback returns without showing an alert, and the handler
    // would have no box to look at.
    QDir().mkpath(desktop);
    whenModal("QMessageBox", [](QWidget *box) {
        QApplication::processEvents();
        // Nothing clipped: the informative text wraps inside the box.
        auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(informative);
        EXPECT_GE(informative->height(), informative->heightForWidth(informative->width()));
        saveScreenshots(box, QStringLiteral("save-fallback"));
        // Cancel yields no URL, which the expectation on savePanelFallback() relies on.
        QTest::mouseClick(buttonTitled(box, QStringLiteral("Cancel")), Qt::LeftButton);
    });
    EXPECT_FALSE(savePanelFallback(QStringLiteral("Holiday.jpeg"), PictureType::png()));
}

TEST(AlertScreenshots, TheSavePanelWithAnOptionsView)
{
    SavePanel panel;
    auto *view = new QWidget;
    // A fixed size lets the check below tell whether the dialog squeezed or stretched the view.
    view->setFixedSize(460, 132);
    // A child widget does not paint its window colour unless told to, and the colour makes the
    // view’s edges visible in the screenshot.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(0x27, 0xC4, 0xBC));
    view->setPalette(palette);
    new QLabel(QStringLiteral("Options view"), view);
    panel.setAccessoryView(view);
    panel.setNameFieldStringValue(QStringLiteral("Holiday"));
    panel.setAllowedContentTypes({PictureType::png()});
    whenModal("QFileDialog", [view](QWidget *dialog) {
        // The new size takes effect in the layout only once events have run, so the view is
        // measured after that.
        dialog->resize(720, 560);
        QApplication::processEvents();
        EXPECT_TRUE(view->isVisible());
        // Under the browser and not clipped.
        const QRect inDialog(view->mapTo(dialog, QPoint()), view->size());
        EXPECT_TRUE(dialog->rect().contains(inDialog));
        EXPECT_EQ(view->size(), QSize(460, 132));
        // The name was set without an extension, and the single allowed type supplies “.png”.
        EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(), "Holiday.png");
        saveScreenshots(dialog, QStringLiteral("save-panel"));
        // Rejecting the dialog is what makes run() report no choice.
        static_cast<QDialog *>(dialog)->reject();
    });
    EXPECT_FALSE(panel.run());
}

} // namespace
