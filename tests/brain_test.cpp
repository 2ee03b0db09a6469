/*
 * Steps a small network by hand and compares its wheel outputs with exact values. A step is
 * load_sensors, compute, get_wheels, in that order, after the weights and any thresholds have been
 * set. The cases cover direct sensor-to-wheel weights, the extra step a signal takes through a
 * neuron, sensors that read zero once used, and float rounding of the sums. The last case checks
 * that the genotype given at construction comes back unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "brain.h"

namespace {

// A brain with the given weights and all thresholds set, ready to step.
struct Brain_Fixture {
    CBrain brain{MyBitString()};
    // Indexed [receiver][sender]: 0 to 3 are sensors, 4 and 5 wheels, and neurons start at 6, so
    // w[6][0] leads from sensor 0 to neuron 0.
    float w[16][16] = {};
    void apply() { brain.set_weights(w); }

    // Loads the sensors before every step, because compute leaves them at 0.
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
        // The wheels start at 9 so that a 0 can only have been written by get_wheels.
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
    f.w[4][2] = 1.0f;
    f.apply();
    float senses[4] = {0.1f, 0.2f, 0.625f, 0.4f}, wheels[2];
    f.brain.load_sensors(senses);
    f.brain.compute();
    f.brain.get_wheels(wheels);
    EXPECT_EQ(wheels[0], 0.625f);
    EXPECT_EQ(wheels[1], 0.0f);
}

// With threshold 0.5 the neuron fires in step 0 and wheel 1 sees it from step 1 on. With 1.5 it
// needs two inputs of 1, so it fires in steps 1 and 3 and the wheel turns in steps 2 and 4.
TEST(Brain, SpikeThroughNeuronArrivesOneStepLater)
{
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
    f.brain.compute();
    f.brain.get_wheels(wheels);
    EXPECT_EQ(wheels[0], 0.0f);
}

TEST(Brain, SumIsRoundedToFloatAfterEveryAddition)
{
    // 1 + 2^-30 - 1 is 2^-30 in double but 0 when each partial sum is a float.
    Brain_Fixture f;
    // The order of the terms matters: adding 1 and -1 first would leave 2^-30 even in float.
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
