// The number fields' one rule for reading, showing and committing numbers, in two locales, with
// real keys and clicks in a real window.
#include "controls/NumberField.h"

#include "support/LocaleScope.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// German groups thousands with a point and marks decimals with a comma, the reverse of the C
// locale's signs.
QLocale german()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

// Two fields and a button that takes no focus, as in the sheets, over two stored values.
class NumberFieldInAWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto *line = new QHBoxLayout(window.get());
        // Each field reads through one callback and writes through the other, counting every
        // write. The callbacks capture the fixture, and window is declared after a, b and writes,
        // so it and the fields are destroyed before the values they refer to.
        first = new NumberField([this] { return a; }, [this](double v) { a = v; ++writes; }, 80, window.get());
        second = new NumberField([this] { return b; }, [this](double v) { b = v; ++writes; }, 80, window.get());
        button = new QPushButton(QStringLiteral("Go"), window.get());
        button->setFocusPolicy(Qt::NoFocus);
        line->addWidget(first);
        line->addWidget(second);
        line->addWidget(button);
        window->show();
        // A widget has focus only while its window is active, and the tests ask for focus.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Focuses the field with a click and replaces its text. The new text is left uncommitted; the
    // caller commits it with a key or a click elsewhere.
    void type(NumberField *field, const QString &text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    double a = 6000;
    double b = 4000;
    int writes = 0;
    std::unique_ptr<QWidget> window;
    NumberField *first = nullptr;
    NumberField *second = nullptr;
    QPushButton *button = nullptr;
};

} // namespace

TEST(NumberFieldRule, ReadsAndShowsNumbersInTheLocale)
{
    struct Case {
        const char *typed;
        std::optional<double> read;
    };
    struct LocaleCases {
        const char *name;
        QLocale locale;
        QList<Case> cases;
        QList<std::pair<double, const char *>> shown;
    };
    // In German the point in "1.500" is a group sign, giving 1500, while "2,5" is two and a half.
    // Spaces round a number are ignored, and text that is no finite number reads as none. Showing
    // rounds halves away from zero, 2.5 to 3 and -2.5 to -3, and leaves out group signs.
    const QList<LocaleCases> locales{
        {"de_DE", german(),
         {{"1500", 1500}, {"1.500", 1500}, {"12.000", 12000}, {"2,5", 2.5}, {" 75 ", 75}, {"-3", -3}, {"abc", std::nullopt},
          {"", std::nullopt}, {"inf", std::nullopt}},
         {{1500, "1500"}, {12000, "12000"}, {2.5, "3"}, {-2.5, "-3"}}},
        {"C", QLocale::c(),
         {{"1500", 1500}, {"1,500", 1500}, {"2.5", 2.5}, {" 75 ", 75}, {"-3", -3}, {"abc", std::nullopt}, {"", std::nullopt}},
         {{1500, "1500"}, {12000, "12000"}, {2.5, "3"}}},
    };
    for (const LocaleCases &l : locales) {
        SCOPED_TRACE(l.name);
        // Has to stay in place for the rest of this pass: parse and valueText take no locale
        // argument, so they depend on it.
        LocaleScope scope(l.locale);
        for (const Case &c : l.cases) {
            SCOPED_TRACE(c.typed);
            EXPECT_EQ(NumberField::parse(QString::fromLatin1(c.typed)), c.read);
        }
        for (const auto &[value, text] : l.shown)
            EXPECT_EQ(NumberField::valueText(value), QString::fromLatin1(text)) << value;
    }
}

TEST_F(NumberFieldInAWindow, TabAndShiftTabCommitAndMoveToTheNextField)
{
    for (const QLocale &locale : {german(), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        LocaleScope scope(locale);
        a = 6000;
        b = 4000;
        first->refresh();
        second->refresh();
        // Typed with the locale's own group sign; the commit reads 1000 and shows it back without
        // one.
        type(first, locale == QLocale::c() ? QStringLiteral("1,000") : QStringLiteral("1.000"));
        QTest::keyClick(first, Qt::Key_Tab);
        EXPECT_EQ(a, 1000);
        EXPECT_EQ(first->text(), QStringLiteral("1000"));
        EXPECT_TRUE(second->hasFocus());
        EXPECT_EQ(second->selectedText(), QStringLiteral("4000")) << "the next field's text is selected for typing";

        // No selecting here: the keys replace 4000 because Tab left it selected, otherwise b would
        // not become 300.
        QTest::keyClicks(second, QStringLiteral("300"));
        QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(b, 300);
        EXPECT_TRUE(first->hasFocus());
        // From the first field Shift+Tab wraps round to the last one.
        QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(second->hasFocus());
    }
}

TEST_F(NumberFieldInAWindow, TabInTheOnlyShownFieldCommitsAndKeepsIt)
{
    // With the second field hidden and the button taking no focus, Tab has nowhere else to go.
    second->hide();
    type(first, QStringLiteral("250"));
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(a, 250);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(first->selectedText(), QStringLiteral("250"));
}

TEST_F(NumberFieldInAWindow, AClickElsewhereInTheWindowCommits)
{
    type(first, QStringLiteral("1234"));
    // Typing alone writes nothing.
    EXPECT_EQ(a, 6000);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(a, 1234);
    EXPECT_FALSE(first->hasFocus()) << "a click on a control that takes no focus still leaves the field";

    type(first, QStringLiteral("99"));
    // Two pixels in from the corner, clear of the fields and the button, so the window itself is
    // hit.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(window->width() - 2, window->height() - 2));
    EXPECT_EQ(a, 99);
}

TEST_F(NumberFieldInAWindow, UpAndDownStepTheValue)
{
    struct Case {
        const char *typed;  // nothing: the stored value
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double stored;
    };
    // A plain arrow steps by 1 and Shift by 10. The step starts from the typed text, though not
    // yet committed, so 120 goes to 121; text that is no number, such as "wide", falls back to the
    // stored 6000 and gives 6001.
    const QList<Case> cases{
        {nullptr, Qt::Key_Up, {}, 6001},    {nullptr, Qt::Key_Down, {}, 5999},
        {nullptr, Qt::Key_Up, Qt::ShiftModifier, 6010},
        {"120", Qt::Key_Up, {}, 121},       {"120", Qt::Key_Down, Qt::ShiftModifier, 110},
        {"wide", Qt::Key_Up, {}, 6001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "stored");
        a = 6000;
        first->refresh();
        QTest::mouseClick(first, Qt::LeftButton);
        if (c.typed) {
            first->selectAll();
            QTest::keyClicks(first, QString::fromLatin1(c.typed));
        }
        QTest::keyClick(first, c.key, c.modifiers);
        EXPECT_EQ(a, c.stored);
        EXPECT_EQ(first->text(), NumberField::valueText(c.stored));
    }
    // A value the field refuses is not written.
    first->setAccepts([](double v) { return v <= 6000; });
    a = 6000;
    first->refresh();
    // Up would give 6001, which the limit of 6000 refuses, so the count and the text must stay.
    const int before = writes;
    QTest::keyClick(first, Qt::Key_Up);
    EXPECT_EQ(writes, before);
    EXPECT_EQ(first->text(), QStringLiteral("6000"));
}

// Run with the system's locale set through LC_ALL (see this folder's CMakeLists): the rule
// follows the locale the program starts in, not only one set inside it.
TEST(NumberFieldSystemLocale, ReadsAndShowsNumbersAsTheSystemWritesThem)
{
    const QLocale system = QLocale::system();
    if (const QString expected = qEnvironmentVariable("KOLVANE_EXPECTED_LOCALE"); !expected.isEmpty()) {
        ASSERT_EQ(system.name(), expected);
    }
    // The default options write group signs, which the system locale's own options may leave out.
    QLocale grouping = system;
    grouping.setNumberOptions(QLocale::DefaultNumberOptions);
    EXPECT_EQ(NumberField::parse(grouping.toString(1500)), 1500) << grouping.toString(1500).toStdString();
    EXPECT_EQ(NumberField::parse(grouping.toString(1234567)), 1234567);
    EXPECT_EQ(NumberField::parse(system.toString(2.5)), 2.5) << system.toString(2.5).toStdString();
    EXPECT_EQ(NumberField::valueText(12000), QString(system.toString(12000)).remove(system.groupSeparator()));
}
