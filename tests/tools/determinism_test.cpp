// Pins the trajectories of one generation: the pose of every creature after every step, as the
// replay records them, from the bundled fresh and evolved populations on the default map. A compiler,
// a flag or a CPU that loses or adds a single rounding anywhere in the world (the move, the senses,
// the brain) moves some creature by an ulp, and the hash shows it from that step on, long before a
// state file differs.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "tools/replay.h"

namespace {

struct Hash {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void add(std::uint32_t word)
    {
        for (int k = 0; k < 4; ++k) h = (h ^ ((word >> (8 * k)) & 0xffu)) * 0x100000001b3ull;
    }
};

struct Trajectories {
    std::uint64_t poses = 0;   // x, y and heading bits of every creature after every step
    std::uint64_t energy = 0;  // every creature's energy after every step
    long long steps = 0;       // steps lived by all creatures
};

Trajectories trajectories(const CEvaluation_Record &record)
{
    Hash poses, energy;
    Trajectories t;
    for (const CCreature_Record &c : record.creatures) {
        for (std::size_t s = 0; s < c.x.size(); ++s) {
            poses.add(std::bit_cast<std::uint32_t>(c.x[s]));
            poses.add(std::bit_cast<std::uint32_t>(c.y[s]));
            poses.add(std::bit_cast<std::uint32_t>(c.heading[s]));
        }
        for (int e : c.energy) energy.add(static_cast<std::uint32_t>(e));
        t.steps += c.lifespan;
    }
    t.poses = poses.h;
    t.energy = energy.h;
    return t;
}

struct Scenario {
    const char *population;  // in bench/data
    Trajectories expected;
};

}  // namespace

TEST(Determinism, TrajectoriesOfAGenerationArePinned)
{
    const Scenario scenarios[] = {
        {"fresh.log", {0xf41247e0919582dbull, 0xe1231cce0aa402beull, 23355}},
        {"evolved.log", {0x25ea8a56a145efafull, 0x93c4de353ffb6d1cull, 27715}},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.population);
        CReplay replay;
        const std::string state = std::string(MAPS_DIR) + "/../bench/data/" + s.population;
        ASSERT_EQ(replay_generation(std::string(MAPS_DIR) + "/field.map", state, replay), "");
        const Trajectories t = trajectories(replay.records.front());
        EXPECT_EQ(t.steps, s.expected.steps);
        EXPECT_EQ(t.poses, s.expected.poses) << std::hex << "0x" << t.poses;
        EXPECT_EQ(t.energy, s.expected.energy) << std::hex << "0x" << t.energy;
    }
}
