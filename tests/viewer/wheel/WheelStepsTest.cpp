// Wheel movement counted into browse steps.
#include "viewer/wheel/WheelSteps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Event {
    bool precise;
    double delta;
    double time;
};

std::vector<int> stepsOf(WheelSteps &wheel, const std::vector<Event> &events)
{
    std::vector<int> steps;
    for (const Event &e : events)
        steps.push_back(wheel.steps(e.precise, e.delta, e.time));
    return steps;
}

TEST(WheelSteps, PreciseScrollingCarriesWhatIsShortOfAStep)
{
    WheelSteps wheel;
    EXPECT_EQ(stepsOf(wheel, {{true, -10, 1.0}, {true, -10, 1.1}, {true, -10, 1.2}, {true, -10, 1.3}}),
              (std::vector<int>{0, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(wheel.travelled, 4);
    // After a pause of more than 0.3 s the count starts again from nothing.
    EXPECT_EQ(stepsOf(wheel, {{true, -10, 1.65}, {true, -10, 1.7}, {true, -10, 1.8}, {true, -10, 1.9}}),
              (std::vector<int>{0, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(wheel.travelled, 4);
    // A shorter gap is no pause.
    EXPECT_EQ(wheel.steps(true, -32, 2.15), 1);
}

TEST(WheelSteps, AReversalDropsTheCarry)
{
    WheelSteps wheel;
    EXPECT_EQ(stepsOf(wheel, {{true, -30, 1.0}, {true, 10, 1.1}, {true, 30, 1.2}}), (std::vector<int>{0, 0, -1}));
    EXPECT_DOUBLE_EQ(wheel.travelled, -4);
    EXPECT_EQ(wheel.steps(true, -80, 1.3), 2);  // reversed again: 80 from nothing
    EXPECT_DOUBLE_EQ(wheel.travelled, 8);
}

TEST(WheelSteps, AClassicWheelMakesOneStepPerEventAndAZeroDeltaChangesNothing)
{
    WheelSteps wheel;
    EXPECT_EQ(wheel.steps(true, -20, 1.0), 0);
    EXPECT_EQ(wheel.steps(false, -1, 1.1), 1);  // forward for a negative delta
    EXPECT_EQ(wheel.travelled, 0);
    EXPECT_EQ(wheel.steps(false, 3, 1.2), -1);
    wheel.travelled = 20;
    wheel.last = 5;
    EXPECT_EQ(wheel.steps(true, 0, 9), 0);
    EXPECT_EQ(wheel.steps(false, 0, 9), 0);
    EXPECT_EQ(wheel.travelled, 20);
    EXPECT_EQ(wheel.last, 5);
}

} // namespace
