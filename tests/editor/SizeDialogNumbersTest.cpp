// The size dialog's fields read, show and commit numbers as every number field does, in the
// locale set inside the program and in the one it starts in.
#include "controls/NumberField.h"
#include "editor/SizeDialog.h"
#include "editor/SizeLinker.h"

#include "support/LocaleScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList fields(const SizeDialog &dialog)
{
    // The texts as they stand on screen, in the order width, height, percent; they can differ from
    // what answer() gives, which is held to a range.
    const SizeLinker &linker = dialog.linker();
    return {linker.widthField->text(), linker.heightField->text(), linker.percentField->text()};
}

// A 1000 × 500 resize dialog, shown and active, with its width field focused.
class ShownSizeDialog {
public:
    ShownSizeDialog()
        : dialog(QStringLiteral("Resize Image"), QString(), 1000, 500,
                 SizeDialogOption::keepRatio | SizeDialogOption::percent | SizeDialogOption::method)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    void type(NumberField *field, const QString &text)
    {
        // The click gives the field the focus and the selection makes the keys replace the old
        // number. Sending an empty text would press no key at all and leave the old number
        // standing, hence the Backspace.
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    SizeDialog dialog;
};

} // namespace

TEST(SizeDialogNumbers, TypedNumbersFollowTheLocaleAndAreShownWithoutGroups)
{
    struct Case {
        const char *locale;
        const char *field;
        const char *typed;
        QStringList afterTab;  // width, height, percent
        SizeDialog::Answer answer;
    };
    // In German the dot groups and the comma is the decimal sign, so "1.500" is 1500, which is 150
    // % of 1000 and gives a height of 750. The others follow the unrounded number: 2.5 shows as 3,
    // but the height is 2.5 × 0.5 = 1.25, shown as 1. The fields may show numbers out of range;
    // only the answer is held to 1 to 20000, as with 2000000 and -20. Text that is no number, or
    // none, brings back the 1000 × 500 start.
    const QList<Case> cases{
        {"de_DE", "width", "1.500", {"1500", "750", "150"}, {1500, 750, SizeAnswerBits::smooth}},
        {"de_DE", "width", "2,5", {"3", "1", "0"}, {3, 1, SizeAnswerBits::smooth}},
        {"de_DE", "percent", "12,5", {"125", "63", "13"}, {125, 63, SizeAnswerBits::smooth}},
        {"de_DE", "height", "1.000.000", {"2000000", "1000000", "200000"}, {20000, 20000, SizeAnswerBits::smooth}},
        {"C", "width", "1,500", {"1500", "750", "150"}, {1500, 750, SizeAnswerBits::smooth}},
        {"C", "width", "2.5", {"3", "1", "0"}, {3, 1, SizeAnswerBits::smooth}},
        {"C", "height", "-20", {"1000", "-20", "100"}, {1000, 1, SizeAnswerBits::smooth}},
        {"C", "width", "wide", {"1000", "500", "100"}, {1000, 500, SizeAnswerBits::smooth}},
        {"C", "width", "", {"1000", "500", "100"}, {1000, 500, SizeAnswerBits::smooth}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.field + " \"" + c.typed + "\"");
        // Set before the dialog is built and, being declared first, undone only after the dialog
        // is gone.
        LocaleScope scope(QString::fromLatin1(c.locale) == QLatin1String("C") ? QLocale::c()
                                                                              : QLocale(QLocale::German, QLocale::Germany));
        ShownSizeDialog shown;
        const SizeLinker &linker = shown.dialog.linker();
        NumberField *field = QString::fromLatin1(c.field) == QLatin1String("width")    ? linker.widthField
                             : QString::fromLatin1(c.field) == QLatin1String("height") ? linker.heightField
                                                                                       : linker.percentField;
        shown.type(field, QString::fromLatin1(c.typed));
        // Leaving the field commits it: only then is the typed text replaced by the plain, rounded
        // number.
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(fields(shown.dialog), c.afterTab);
        EXPECT_FALSE(field->hasFocus()) << "Tab goes on to the next field";
        EXPECT_EQ(shown.dialog.answer(), c.answer);
    }
}

TEST(SizeDialogNumbers, UpAndDownStepAFieldAndTheOthersFollow)
{
    struct Case {
        const char *name;
        bool ratio;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList expected;
    };
    // A plain arrow steps by 1 and Shift by 10. With the ratio ticked, 1001 gives a height of
    // 500.5, shown as 501, and 100.1 %, shown as 100; 990 gives 495 and 99 %. Unticked, the height
    // stays at 500.
    const QList<Case> cases{
        {"Up, ticked", true, Qt::Key_Up, {}, {"1001", "501", "100"}},
        {"Shift+Down, ticked", true, Qt::Key_Down, Qt::ShiftModifier, {"990", "495", "99"}},
        {"Up, unticked", false, Qt::Key_Up, {}, {"1001", "500", "100"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownSizeDialog shown;
        shown.dialog.linker().ratioBox->setChecked(c.ratio);
        NumberField *width = shown.dialog.linker().widthField;
        QTest::mouseClick(width, Qt::LeftButton);
        QTest::keyClick(width, c.key, c.modifiers);
        EXPECT_EQ(fields(shown.dialog), c.expected);
        // No Tab was pressed, so a step has to reach the answer by itself.
        EXPECT_EQ(shown.dialog.answer().width, c.expected.first().toInt());
    }
}

// Run with the system's locale set through LC_ALL (see this folder's CMakeLists).
TEST(SizeDialogSystemLocale, ReadsNumbersAsTheSystemWritesThem)
{
    const QLocale system = QLocale::system();
    // Without this check, a machine that lacks the wanted locale could run the test in another one
    // and still pass. With the variable unset, the test takes whatever locale the system has.
    if (const QString expected = qEnvironmentVariable("KOLVANE_EXPECTED_LOCALE"); !expected.isEmpty()) {
        ASSERT_EQ(system.name(), expected);
    }
    // The default options write group separators, so 1500 is typed the way a user of this locale
    // would group it, in German as "1.500".
    QLocale grouping = system;
    grouping.setNumberOptions(QLocale::DefaultNumberOptions);
    ShownSizeDialog shown;
    NumberField *width = shown.dialog.linker().widthField;
    shown.type(width, grouping.toString(1500));
    // While the field is being edited it keeps the text as typed, yet the other two already follow
    // its value; the Tab below then strips the separator.
    EXPECT_EQ(fields(shown.dialog), QStringList({grouping.toString(1500), "750", "150"}));
    QTest::keyClick(width, Qt::Key_Tab);
    EXPECT_EQ(fields(shown.dialog), QStringList({"1500", "750", "150"}));
    shown.type(width, system.toString(2.5));
    QTest::keyClick(width, Qt::Key_Tab);
    EXPECT_EQ(shown.dialog.answer().width, 3) << system.toString(2.5).toStdString();
}
