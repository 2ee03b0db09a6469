/*
 * Drives single cells by hand: incoming_stimulus() delivers input, process() ends the step, and
 * get_out_value() shows the result. Neurons add their inputs up against a threshold, while sensors
 * and wheels just hold the latest input.
 */
#include <gtest/gtest.h>

#include "model/cell.h"

TEST(Neuron, FiresAtExactThresholdAndResets)
{
    CNeuron n;
    n.set_threshold(0.5f);
    n.incoming_stimulus(0.25f);
    n.incoming_stimulus(0.25f);  // inputs add up
    n.process();
    EXPECT_EQ(n.get_out_value(), 1.0f);
    EXPECT_EQ(n.get_potential(), 0.0f);
    n.process();  // no new input: silent in the next step
    EXPECT_EQ(n.get_out_value(), 0.0f);
}

TEST(Neuron, LeaksAfterTheComparison)
{
    CNeuron n;
    n.set_threshold(2.0f);
    n.incoming_stimulus(1.0f);
    n.process();
    EXPECT_EQ(n.get_out_value(), 0.0f);
    EXPECT_EQ(n.get_potential(), 0.95f);
    n.process();
    // The leak is computed in double and then rounded to float, so the expected value is formed
    // the same way.
    EXPECT_EQ(n.get_potential(), static_cast<float>(0.95f * 0.95));
    // The leaked potential plus the new input is what is compared.
    CNeuron m;
    // The second step compares 0.95 + 0.95 with 1.9, just enough to fire.
    m.set_threshold(1.9f);
    m.incoming_stimulus(1.0f);
    m.process();
    m.incoming_stimulus(0.95f);
    m.process();
    EXPECT_EQ(m.get_out_value(), 1.0f);
}

TEST(Neuron, ZeroThresholdAndNegativePotential)
{
    CNeuron fresh;
    fresh.set_threshold(0.0f);
    fresh.process();  // 0.0 >= 0.0
    EXPECT_EQ(fresh.get_out_value(), 1.0f);

    CNeuron inhibited;
    inhibited.set_threshold(0.0f);
    inhibited.incoming_stimulus(-1.0f);
    inhibited.process();
    EXPECT_EQ(inhibited.get_out_value(), 0.0f);
    // A negative potential leaks toward zero too: -1 * 0.95.
    EXPECT_EQ(inhibited.get_potential(), -0.95f);
}

TEST(PassThroughCells, LastInputWinsAndRepeats)
{
    CSensor s;
    CWheel w;
    for (CCell *c : {static_cast<CCell *>(&s), static_cast<CCell *>(&w)}) {
        c->incoming_stimulus(0.3f);
        c->incoming_stimulus(-0.7f);
        c->process();
        EXPECT_EQ(c->get_out_value(), -0.7f);
        c->process();
        EXPECT_EQ(c->get_out_value(), -0.7f);
    }
}
