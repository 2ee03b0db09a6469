/*
 * Steps a CBrain through load_sensors(), compute() and get_wheels() and checks what reaches the
 * wheels and when. Cells 0 to 3 are sensors, 4 and 5 wheels, 6 to 15 neurons, and w[i][j] weighs
 * the output of cell j on its way into cell i. Small hand-wired networks pin down single rules
 * such as delay, leak and rounding. The last test then compares random networks with a plainly
 * written step, bit by bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "model/brain.h"

namespace {

// A brain with the given weights and all thresholds set, ready to step.
struct Brain_Fixture {
    CBrain brain{MyBitString()};
    // Changes here reach the brain only through apply(), which passes on the weights but no
    // thresholds; tests that depend on those call set_threshold() themselves.
    float w[16][16] = {};
    void apply() { brain.set_weights(w); }

    // Loads the senses anew before each compute(), because a sensor does not keep its value from
    // one step to the next. Entry t of the result is wheel 1 after step t.
    std::vector<float> wheel1_over(int steps, float sense0)
    {
        std::vector<float> out;
        for (int t = 0; t < steps; ++t) {
            float senses[4] = {sense0, 0.0f, 0.0f, 0.0f};
            float wheels[2];
            brain.load_sensors(senses);
            brain.compute();
            brain.get_wheels(wheels);
            out.push_back(wheels[1]);
        }
        return out;
    }
};

}  // namespace

TEST(Brain, AllZeroWeightsGiveZeroWheels)
{
    Brain_Fixture f;
    f.apply();
    for (int n = 0; n < 10; ++n) f.brain.set_threshold(n, n == 0 ? 0.0f : 0.5f);
    for (int t = 0; t < 3; ++t) {
        // The wheels start at 9 so that a zero afterwards proves get_wheels() wrote it.
        float senses[4] = {1, 1, 1, 1}, wheels[2] = {9, 9};
        f.brain.load_sensors(senses);
        f.brain.compute();
        f.brain.get_wheels(wheels);
        EXPECT_EQ(wheels[0], 0.0f);
        EXPECT_EQ(wheels[1], 0.0f);
        EXPECT_EQ(f.brain.get_cell(6).get_out_value(), 1.0f);  // threshold 0 fires every step
        EXPECT_EQ(f.brain.get_cell(7).get_out_value(), 0.0f);
        EXPECT_EQ(f.brain.get_cell(0).get_out_value(), 0.0f);  // sensors read 0 after compute
    }
}

TEST(Brain, DirectSensorToWheel)
{
    Brain_Fixture f;
    // Sensor 2 feeds wheel 0 directly, so the value arrives within the same step, unlike a spike
    // that passes through a neuron.
    f.w[4][2] = 1.0f;
    f.apply();
    float senses[4] = {0.1f, 0.2f, 0.625f, 0.4f}, wheels[2];
    f.brain.load_sensors(senses);
    f.brain.compute();
    f.brain.get_wheels(wheels);
    EXPECT_EQ(wheels[0], 0.625f);
    EXPECT_EQ(wheels[1], 0.0f);
}

TEST(Brain, SpikeThroughNeuronArrivesOneStepLater)
{
    // With threshold 0.5 the neuron fires in every step, and the wheel sees each spike one step
    // later. With 1.5 the first input leaves 1 * 0.95 = 0.95; the second makes 1.95, which fires
    // and resets, so a spike comes every other step.
    struct Case {
        float threshold;
        std::vector<float> wheel1;
    } cases[] = {
        {0.5f, {0, 1, 1, 1, 1, 1}},
        {1.5f, {0, 0, 1, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        Brain_Fixture f;
        f.w[6][0] = 1.0f;  // sensor 0 -> neuron 0
        f.w[5][6] = 1.0f;  // neuron 0 -> wheel 1
        f.apply();
        f.brain.set_threshold(0, c.threshold);
        for (int n = 1; n < 10; ++n) f.brain.set_threshold(n, 1.0f);
        EXPECT_EQ(f.wheel1_over(6, 1.0f), c.wheel1) << c.threshold;
    }
}

TEST(Brain, ComputeWithoutLoadSeesZeroSensors)
{
    Brain_Fixture f;
    f.w[4][0] = 1.0f;
    f.apply();
    float senses[4] = {0.5f, 0, 0, 0}, wheels[2];
    f.brain.load_sensors(senses);
    f.brain.compute();
    // Sensor 0 has lost its 0.5 by now: its own row of weights is zero, so the first compute()
    // left it at 0.
    f.brain.compute();
    f.brain.get_wheels(wheels);
    EXPECT_EQ(wheels[0], 0.0f);
}

TEST(Brain, SumIsRoundedToFloatAfterEveryAddition)
{
    // 1 + 2^-30 - 1 is 2^-30 in double but 0 when each partial sum is a float.
    Brain_Fixture f;
    // The columns are added in index order, so the tiny weight must stand between 1 and -1. Placed
    // last, it would survive in float as well.
    f.w[4][0] = 1.0f;
    f.w[4][1] = 0x1p-30f;
    f.w[4][2] = -1.0f;
    f.apply();
    float senses[4] = {1.0f, 1.0f, 1.0f, 0.0f}, wheels[2];
    f.brain.load_sensors(senses);
    f.brain.compute();
    f.brain.get_wheels(wheels);
    EXPECT_EQ(wheels[0], 0.0f);
}

TEST(Brain, KeepsItsGenotype)
{
    MyBitString g = atoMyBitString("1011", '1');
    CBrain brain(g);
    MyBitString out;
    brain.get_genotype(out);
    EXPECT_TRUE(out == g);
}

namespace {

// The network step written out literally: all 256 products in order, through the virtual calls.
struct Literal_Network {
    CSensor sensors[4];
    CWheel wheels[2];
    CNeuron neurons[10];
    // These point at the members above, so a copied network would still step the cells of the one
    // it was copied from.
    CCell *cells[16];
    float w[16][16];

    Literal_Network()
    {
        for (int i = 0; i < 4; ++i) cells[i] = &sensors[i];
        for (int i = 0; i < 2; ++i) cells[4 + i] = &wheels[i];
        for (int i = 0; i < 10; ++i) cells[6 + i] = &neurons[i];
    }
    void step(const float *senses)
    {
        // Sensors are processed before the sums, so the values just loaded count in this step.
        for (int i = 0; i < 4; ++i) {
            sensors[i].incoming_stimulus(senses[i]);
            sensors[i].process();
        }
        // While the sums are formed, wheels and neurons still show their outputs of the previous
        // step, whatever the order of i. Each product is exact in double, and only the running sum
        // is rounded to float.
        for (int i = 0; i < 16; ++i) {
            float sum = 0.0f;
            for (int j = 0; j < 16; ++j)
                sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(cells[j]->get_out_value()) *
                                                                         static_cast<double>(w[i][j]));
            cells[i]->incoming_stimulus(sum);
        }
        // Must wait until all sums are done; processing a neuron inside the loop above would let
        // later rows see its new spike a step early.
        for (CCell *c : cells) c->process();
    }
};

}  // namespace

TEST(Brain, StepEqualsTheLiteralStepBitForBit)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int net = 0; net < 200; ++net) {
        // Random weights, many of them +0 or -0, as development leaves them.
        Literal_Network ref;
        for (auto &row : ref.w)
            for (float &x : row) {
                const unsigned kind = rng() % 4;
                x = kind == 0 ? 0.0f : kind == 1 ? -0.0f : value(rng);
            }
        Brain_Fixture f;
        std::memcpy(f.w, ref.w, sizeof ref.w);
        f.apply();
        for (int n = 0; n < 10; ++n) {
            // Thresholds run from 0 to 255 / 127, about 2.008, so some neurons fire without input
            // and others need several steps to charge.
            const float t = static_cast<float>(rng() % 256) / 127.0f;
            f.brain.set_threshold(n, t);
            ref.neurons[n].set_threshold(t);
        }
        for (int t = 0; t < 100; ++t) {
            float senses[4] = {value(rng), t % 5 == 0 ? -0.0f : value(rng), value(rng), t % 7 == 0 ? 0.0f : value(rng)};
            f.brain.load_sensors(senses);
            f.brain.compute();
            ref.step(senses);
            // The bit patterns are compared because == takes +0 and -0 for equal.
            for (int c = 0; c < 16; ++c)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(f.brain.get_cell(c).get_out_value()),
                          std::bit_cast<std::uint32_t>(ref.cells[c]->get_out_value()))
                    << "network " << net << " step " << t << " cell " << c;
            // The cast to CNeuron holds only for cells 6 to 15. Comparing potentials catches a
            // deviation before it is large enough to change a spike.
            for (int n = 0; n < 10; ++n)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(static_cast<const CNeuron &>(f.brain.get_cell(6 + n)).get_potential()),
                          std::bit_cast<std::uint32_t>(ref.neurons[n].get_potential()));
        }
    }
}
