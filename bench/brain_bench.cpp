// One controller step: load_sensors + compute + get_wheels, the simulation's inner loop.
#include <benchmark/benchmark.h>

#include "model/brain.h"

// Times steps of one brain whose weights and thresholds are set before the loop, so its
// construction stays outside the measured time.
static void BM_BrainStep(benchmark::State &state)
{
    CBrain brain{MyBitString()};
    float w[16][16] = {};
    // Rows 0 to 3, columns 4 and 5 and the diagonal stay 0; the rest span about -0.05 to 0.05,
    // e.g. w[4][0] = 0.01 * (28 % 11) - 0.05 = 0.01.
    for (int i = 4; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            if (j != i && j != 4 && j != 5) w[i][j] = 0.01f * static_cast<float>((i * 7 + j * 3) % 11) - 0.05f;
    brain.set_weights(w);
    for (int n = 0; n < 10; ++n) brain.set_threshold(n, 0.1f * static_cast<float>(n));
    float senses[4] = {0.5f, 0.25f, 1.0f, 0.125f};
    float wheels[2];
    for (auto _ : state) {
        brain.load_sensors(senses);
        brain.compute();
        brain.get_wheels(wheels);
        benchmark::DoNotOptimize(wheels);
    }
}
BENCHMARK(BM_BrainStep);
