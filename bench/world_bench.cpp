// The senses, the simulation's inner loop (two eye and two whisker sweeps per creature step), and
// one whole evaluation of 100 creatures on the default map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/drand48_lease.h"
#include "model/world.h"

namespace {

// Poses on free cells of the map, with headings all round.
struct Pose {
    float x, y, direction;
};

std::vector<Pose> free_poses(const CWorld &world, int count)
{
    std::mt19937 gen(2024);
    std::uniform_real_distribution<float> x(0.0f, static_cast<float>(world.get_width())),
        y(0.0f, static_cast<float>(world.get_height())), direction(0.0f, 6.2831853f);
    std::vector<Pose> poses;
    while (static_cast<int>(poses.size()) < count) {
        const Pose p{x(gen), y(gen), direction(gen)};
        if (world.get_map_cell(static_cast<int>(p.y), static_cast<int>(p.x)) != -1) poses.push_back(p);
    }
    return poses;
}

// Poses on free cells of the map with a wall or the map's edge within `reach` rows and columns, where
// a whisker has samples to count.
std::vector<Pose> poses_near_walls(const CWorld &world, int reach, int count)
{
    const auto near_wall = [&](int x, int y) {
        for (int r = y - reach; r <= y + reach; ++r)
            for (int c = x - reach; c <= x + reach; ++c)
                if (r < 0 || r >= world.get_height() || c < 0 || c >= world.get_width() || world.get_map_cell(r, c) == -1)
                    return true;
        return false;
    };
    std::vector<Pose> poses;
    for (const Pose &p : free_poses(world, 64 * count)) {
        if (static_cast<int>(poses.size()) == count) break;
        if (near_wall(static_cast<int>(p.x), static_cast<int>(p.y))) poses.push_back(p);
    }
    return poses;
}

// The default map with food scattered as an evaluation scatters it.
struct Fed_World {
    CWorld world{MAPS_DIR "/field.map"};
    std::vector<Pose> poses;
    Fed_World()
    {
        const unsigned short seed[3] = {0x330E, 1, 2};
        CDrand48_Lease::set_state(CDrand48_Lease::pack(seed));
        world.scatter_food();
        poses = free_poses(world, 1024);
    }
};

}  // namespace

static void BM_Eye(benchmark::State &state)
{
    Fed_World f;
    std::size_t n = 0;
    for (auto _ : state) {
        const Pose &p = f.poses[n++ & 1023];
        benchmark::DoNotOptimize(f.world.eye(p.x, p.y, p.direction));
    }
}
BENCHMARK(BM_Eye);

static void BM_Whisker(benchmark::State &state)
{
    Fed_World f;
    std::size_t n = 0;
    for (auto _ : state) {
        const Pose &p = f.poses[n++ & 1023];
        benchmark::DoNotOptimize(f.world.whisker(static_cast<int>(p.x), static_cast<int>(p.y), p.direction));
    }
}
BENCHMARK(BM_Whisker);

static void BM_WhiskerNearWalls(benchmark::State &state)
{
    Fed_World f;
    const std::vector<Pose> poses = poses_near_walls(f.world, 3, 1024);
    std::size_t n = 0;
    for (auto _ : state) {
        const Pose &p = poses[n++ % poses.size()];
        benchmark::DoNotOptimize(f.world.whisker(static_cast<int>(p.x), static_cast<int>(p.y), p.direction));
    }
}
BENCHMARK(BM_WhiskerNearWalls);

// One generation from the same genomes and generator state every time.
static void BM_Evaluate(benchmark::State &state)
{
    CWorld world(MAPS_DIR "/field.map");

    std::mt19937 bits(77);
    std::vector<MyBitString> originals(CEvaluation::size);
    for (MyBitString &g : originals)
        for (int b = 0; b < 1514; ++b)
            if (bits() & 1u)
                g.set(b);
            else
                g.clear(b);
    std::vector<MyBitString> genomes = originals;
    std::vector<MyBitString *> pointers;
    for (MyBitString &g : genomes) pointers.push_back(&g);

    long long steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        genomes = originals;
        const unsigned short seed[3] = {0x330E, 5, 6};
        CDrand48_Lease::set_state(CDrand48_Lease::pack(seed));
        state.ResumeTiming();
        steps += world.evaluate(pointers.data()).steps;
    }
    state.counters["creature_steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMillisecond);
