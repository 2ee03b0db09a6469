#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "model/creature.h"

namespace {

// A creature at (10, 10) whose wheel i simply repeats sense value i, so a step's wheel values are
// whatever the test passes as senses. The weights are set after construction: development has
// already run by then.
struct Driven_Creature {
    CCreature creature;

    explicit Driven_Creature(float direction)
        : creature(MyBitString(), 10.0f, 10.0f, direction)
    {
        float w[16][16] = {};
        w[4][0] = 1.0f;
        w[5][1] = 1.0f;
        creature.set_weights(w);
    }

    void step(float wheel0, float wheel1)
    {
        float senses[4] = {wheel0, wheel1, 0.0f, 0.0f};
        creature.move(senses);
    }
};

}  // namespace

TEST(Creature, MovesAsATwoWheeledVehicle)
{
    struct Move_Case {
        float wheel0, wheel1, direction;
        float x, y, new_direction;
    };
    const Move_Case cases[] = {
        {0.5f, 0.5f, 0.0f, 10.0f, 11.0f, 0.0f},                // straight ahead is +y
        {0.5f, 0.5f, 1.5707964f, 9.0f, 10.0f, 1.5707964f},     // at a quarter turn, toward -x
        {1.0f, 1.0f, 0.0f, 10.0f, 12.0f, 0.0f},
        {0.0f, 1.0f, 0.0f, 9.844208f, 10.983632f, 0.3141593f},  // wheel 1 faster: the heading grows
        {1.0f, 0.0f, 0.0f, 10.155792f, 10.983632f, 5.9690260f},
        {0.0f, 1.0f, 1.5707964f, 9.016368f, 9.844208f, 1.8849556f},  // the side shift shows in y
        {-1.0f, 1.0f, 0.0f, 10.0f, 10.0f, 0.6283185f},         // on the spot
        {0.0f, 0.0f, 0.0f, 10.0f, 10.0f, 0.0f},
    };
    for (const Move_Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.wheel0 << ", " << c.wheel1 << " at " << c.direction);
        Driven_Creature d(c.direction);
        d.step(c.wheel0, c.wheel1);
        EXPECT_NEAR(d.creature.get_x(), c.x, 2e-5);
        EXPECT_NEAR(d.creature.get_y(), c.y, 2e-5);
        EXPECT_NEAR(d.creature.get_direction(), c.new_direction, 2e-6);
    }
}

// The two displacements of an arc are rounded to single precision before they are turned into the
// world's frame. A compiler that keeps them in double precision (g++ 12's vectoriser on x86-64 did)
// moves this creature 1 ulp further in x.
TEST(Creature, ArcDisplacementsAreRoundedToSinglePrecision)
{
    const auto f = [](std::uint32_t bits) { return std::bit_cast<float>(bits); };
    Driven_Creature d(f(0x3fcff8f9));
    d.creature.set_x(f(0x40586919));
    d.creature.set_y(f(0x4234158d));
    d.step(f(0xbe5e133a), f(0xbe667c6e));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(d.creature.get_x()), 0x4074a805u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(d.creature.get_y()), 0x42342d64u);
}

TEST(Creature, StraightMovesAreExact)
{
    Driven_Creature d(0.0f);
    d.step(0.5f, 0.5f);
    EXPECT_EQ(d.creature.get_x(), 10.0f);
    EXPECT_EQ(d.creature.get_y(), 11.0f);
    d.step(0.25f, 0.25f);
    EXPECT_EQ(d.creature.get_y(), 11.5f);
    EXPECT_EQ(d.creature.get_direction(), 0.0f);
}

TEST(Creature, HeadingsAreBroughtIntoOneTurnInDoublePrecision)
{
    const double full_turn = 6.283185307;
    CCreature c(MyBitString(), 0.0f, 0.0f, 7.0f);
    EXPECT_EQ(c.get_direction(), 7.0f);  // construction keeps the heading as given

    struct Case {
        float given, expected;
    };
    const float nearest_full_turn = static_cast<float>(full_turn);  // lies just above full_turn
    const Case cases[] = {
        {7.0f, static_cast<float>(7.0 - full_turn)},
        {-1.0f, static_cast<float>(-1.0 + full_turn)},
        {nearest_full_turn, static_cast<float>(static_cast<double>(nearest_full_turn) - full_turn)},
        {0.0f, 0.0f},
        {20.0f, 1.1504440f},   // three turns off, one rounding each
        {-13.0f, 5.8495559f},  // three turns on
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.given);
        c.set_direction(k.given);
        EXPECT_NEAR(c.get_direction(), k.expected, 1e-6);
        EXPECT_GE(c.get_direction(), 0.0f);
        EXPECT_LT(c.get_direction(), full_turn);
    }
    c.set_direction(nearest_full_turn);
    EXPECT_GT(c.get_direction(), 1.7e-7f);  // not folded to 0, not left near a full turn
    EXPECT_LT(c.get_direction(), 1.8e-7f);
}

TEST(Creature, EnergyRules)
{
    CCreature ager(MyBitString(), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ager.get_energy(), 200);
    for (int step = 1; step < 200; ++step) ager.live_cycle();
    EXPECT_TRUE(ager.alive());
    ager.live_cycle();  // the 200th
    EXPECT_EQ(ager.get_energy(), 0);
    EXPECT_FALSE(ager.alive());

    CCreature crasher(MyBitString(), 0.0f, 0.0f, 0.0f);
    crasher.crash();
    crasher.live_cycle();
    EXPECT_EQ(crasher.get_energy(), 189);
    crasher.eat();
    EXPECT_EQ(crasher.get_energy(), 209);
    for (int n = 0; n < 21; ++n) crasher.crash();
    EXPECT_EQ(crasher.get_energy(), -1);  // no floor
    EXPECT_FALSE(crasher.alive());
}
