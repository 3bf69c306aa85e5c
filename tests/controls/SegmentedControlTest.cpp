// A segmented control's choice, however the user makes it, and never the program's own setting.
#include "controls/SegmentedControl.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

#include <functional>

namespace {

TEST(SegmentedControl, EveryWayOfChoosingASegmentIsAChoiceAndSettingItIsNot)
{
    // Each case acts on the control in its own way and lists the indices indexChosen must report.
    // An empty list means the change must stay silent.
    const struct {
        const char *name;
        std::function<void(SegmentedControl &)> act;
        QList<int> chosen;
    } cases[] = {
        {"a click", [](SegmentedControl &c) { QTest::mouseClick(c.segment(2), Qt::LeftButton); }, {2}},
        {"an assistive tool's toggle",
         [](SegmentedControl &c) {
             // Toggles through the accessibility interface, as a screen reader would, without any
             // mouse event.
             QAccessibleInterface *segment = QAccessible::queryAccessibleInterface(c.segment(1));
             // A failure here leaves just the lambda; the comparison after the call still runs.
             ASSERT_TRUE(segment && segment->actionInterface());
             segment->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         },
         {1}},
        {"the program's own setting", [](SegmentedControl &c) { c.setCurrentIndex(2); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SegmentedControl control({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, 300);
        control.show();
        QList<int> chosen;
        QObject::connect(&control, &SegmentedControl::indexChosen, [&chosen](int index) { chosen << index; });
        c.act(control);
        EXPECT_EQ(chosen, c.chosen);
        // The program's case reports nothing, yet the control must have moved to the index 2 it
        // was given.
        EXPECT_EQ(control.currentIndex(), c.chosen.isEmpty() ? 2 : c.chosen.first());
    }
}

} // namespace
