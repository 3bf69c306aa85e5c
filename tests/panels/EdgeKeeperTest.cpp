/*
 * Feeds the keeper a sequence of pointer positions and checks on which tick it decides to close
 * its panel. The keeper holds its state between ticks: whether it is armed, where the pointer
 * rested, and how many ticks in its count lay far enough away. Most sequences are given as
 * distances from the panel's inner edge, so the same table runs against the top, leading and
 * trailing edges. A fresh keeper is made for each sequence, since state left from one would shift
 * the count of the next.
 */
#include "panels/EdgeKeeper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Outcome = EdgeKeeper::Outcome;

// A panel at each edge of a 1000 × 700 window at (100, 80), and the pointer placed by how far
// it lies beyond the panel's inner edge and how far it has moved along that edge.
struct EdgeCase {
    const char *name;
    Edge edge;
    QRectF panel;
};

const EdgeCase edgeCases[] = {
    {"top", Edge::top, QRectF(100, 80, 1000, 60)},
    {"leading", Edge::leading, QRectF(100, 80, 220, 700)},
    {"trailing", Edge::trailing, QRectF(880, 80, 220, 700)},
};

// Turns the two distances into a point for the given edge. For 11 beyond and 0 along, top gives
// (400, 151), leading (331, 300) and trailing (869, 300), where beyond runs leftwards.
QPointF pointer(const EdgeCase &c, double beyond, double along = 0)
{
    switch (c.edge) {
    case Edge::top:
        return {400 + along, c.panel.bottom() + beyond};
    case Edge::trailing:
        return {c.panel.left() - beyond, 300 + along};
    // Leading is handled after the switch, so the function has a return on its last path.
    case Edge::leading:
        break;
    }
    return {c.panel.right() + beyond, 300 + along};
}

// The defaults describe a plain tick with nothing open and no edit, so a table entry such as {11}
// gives only the distance.
struct Tick {
    double beyond;
    double along = 0;
    bool busy = false;
    bool editing = false;
};

// The tick (from 1) on which the keeper first closes, or 0 when it never does.
int closingTick(const EdgeCase &c, bool armed, const std::vector<Tick> &ticks, Outcome *how = nullptr)
{
    // Starts with no rest point and a count of 0. Only `armed` varies between the sequences.
    EdgeKeeper keeper{c.edge, armed, std::nullopt, 0};
    for (size_t i = 0; i < ticks.size(); ++i) {
        const Tick &t = ticks[i];
        const Outcome outcome = keeper.tick(c.panel, pointer(c, t.beyond, t.along), t.busy, t.editing);
        if (outcome != Outcome::nothing) {
            // Written only when the keeper closes, so a caller's value stays as it was when the
            // result is 0.
            if (how)
                *how = outcome;
            return int(i + 1);
        }
    }
    return 0;
}

std::vector<Tick> repeated(Tick tick, int times)
{
    return std::vector<Tick>(size_t(times), tick);
}

struct SequenceCase {
    const char *name;
    bool armed;
    std::vector<Tick> ticks;
    int closesOn;
};

TEST(EdgeKeeper, ClosesOnlyAfterThreeTicksClearlyBeyondAnArmedPanel)
{
    // Only distances above 10 count. The two ticks at 11 are lost when the third lies at 10, so
    // the run starts again and ends on tick 6.
    const std::vector<Tick> restart = {{11}, {11}, {10}, {11}, {11}, {11}};
    // Twenty ticks at 30 count for nothing while unarmed. Tick 21 lies over the panel and arms it,
    // and three more make 24.
    std::vector<Tick> unarmed = repeated({30}, 20);
    unarmed.push_back({-5});  // over the panel: armed now
    unarmed.insert(unarmed.end(), {{30}, {30}, {30}});
    const SequenceCase cases[] = {
        {"5 beyond for 20 ticks", true, repeated({5}, 20), 0},
        {"exactly 10 beyond", true, repeated({10}, 20), 0},
        {"11 beyond", true, repeated({11}, 5), 3},
        {"a tick at 10 restarts the run", true, restart, 6},
        {"unarmed at 30 until a tick over the panel", false, unarmed, 24},
        {"past the window side counts as over it", true, {{11}, {11}, {-40}, {11}, {11}, {11}}, 6},
        {"the panel's own edge counts as over it", true, {{11}, {11}, {0}, {11}, {11}}, 0},
    };
    for (const EdgeCase &e : edgeCases) {
        for (const SequenceCase &c : cases) {
            SCOPED_TRACE(::testing::Message() << e.name << ": " << c.name);
            EXPECT_EQ(closingTick(e, c.armed, c.ticks), c.closesOn);
        }
    }
}

TEST(EdgeKeeper, AfterABusyMomentThePointerMustTravelFortyPointsFromWhereItRested)
{
    // With a rest point, the distance from that point decides instead of the distance from the
    // panel. A tick that is too near it adds nothing but keeps the count, unlike a tick within 10
    // of the panel without a rest.
    const SequenceCase cases[] = {
        // Busy at p; 35 from p nothing; 41 counts one; 35 nothing (still one); two more past 40.
        {"busy, then away", true, {{50, 0, true}, {50, 35}, {50, 41}, {50, 35}, {50, 45}, {50, 50}}, 6},
        {"busy resets the count", true, {{50}, {50}, {50, 0, true}, {50, 41}, {50, 42}, {50, 43}}, 6},
        {"resting where it was busy", true, {{50, 0, true}, {50}, {50}, {50}, {50}, {50}}, 0},
        {"over the panel clears the rest", true, {{50, 0, true}, {-1}, {50}, {50}, {50}}, 5},
    };
    for (const EdgeCase &e : edgeCases) {
        for (const SequenceCase &c : cases) {
            SCOPED_TRACE(::testing::Message() << e.name << ": " << c.name);
            EXPECT_EQ(closingTick(e, c.armed, c.ticks), c.closesOn);
        }
    }
}

TEST(EdgeKeeper, WhileEditingTheFirstTickOutsideRecordsTheRestAndTheCloseEndsTheEdit)
{
    for (const EdgeCase &e : edgeCases) {
        SCOPED_TRACE(e.name);
        EdgeKeeper keeper{e.edge, true, std::nullopt, 0};
        const QPointF first = pointer(e, 20);
        EXPECT_EQ(keeper.tick(e.panel, first, false, true), Outcome::nothing);
        ASSERT_TRUE(keeper.rest);
        EXPECT_EQ(*keeper.rest, first);
        // 39 along the edge is one short of the 40 needed, so the count stays at 0.
        EXPECT_EQ(keeper.tick(e.panel, pointer(e, 20, 39), false, true), Outcome::nothing);
        EXPECT_EQ(keeper.checksPast, 0);

        Outcome how = Outcome::nothing;
        // The first tick only records the rest. Exactly 40 already counts, so 40, 41 and 42 are
        // the three ticks and the close comes on the fourth.
        const std::vector<Tick> ticks = {{20, 0, false, true}, {20, 40, false, true}, {20, 41, false, true},
                                         {20, 42, false, true}};
        EXPECT_EQ(closingTick(e, true, ticks, &how), 4);
        EXPECT_EQ(how, Outcome::endEditAndClose);
        // The same distance without an edit needs no rest point, so it closes on the third tick
        // and with the plain outcome.
        EXPECT_EQ(closingTick(e, true, repeated({20}, 3), &how), 3);
        EXPECT_EQ(how, Outcome::close);
    }
}

TEST(EdgeKeeper, BeyondIsMeasuredFromTheInnerEdgeTowardsTheCanvas)
{
    // The inner edges lie at x 300 for leading, x 100 for trailing and y 180 for top. The point
    // (310, 100) is thus 10 beyond leading, and y 100 is 80 inside top.
    const QRectF panel(100, 80, 200, 100);
    struct Case {
        Edge edge;
        QPointF point;
        double beyond;
    };
    const Case cases[] = {
        {Edge::leading, {310, 100}, 10},  {Edge::leading, {150, 100}, -150},
        {Edge::trailing, {90, 100}, 10},  {Edge::trailing, {250, 100}, -150},
        {Edge::top, {150, 190}, 10},      {Edge::top, {150, 100}, -80},
    };
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ((EdgeKeeper{c.edge, true, std::nullopt, 0}.beyond(panel, c.point)), c.beyond);
}

} // namespace
