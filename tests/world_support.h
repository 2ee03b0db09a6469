// Helpers shared by the world tests: throw-away map files, the random generator's state, and
// genomes for a generation.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "MyBitString.h"

// A map file with the given content in the test's temporary directory, removed again at the end.
// The name holds the process id: ctest runs the tests in parallel processes.
class Temp_Map {
public:
    explicit Temp_Map(const std::string &content)
        : path_(testing::TempDir() + "world_test_" + std::to_string(getpid()) + "_" + std::to_string(counter()++) + ".map")
    {
        FILE *f = std::fopen(path_.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    ~Temp_Map() { std::remove(path_.c_str()); }
    Temp_Map(const Temp_Map &) = delete;
    Temp_Map &operator=(const Temp_Map &) = delete;
    const char *path() const { return path_.c_str(); }

private:
    static int &counter()
    {
        static int n = 0;
        return n;
    }
    std::string path_;
};

// A place for progress lines that a test does not read; declare it before the world that writes
// to it.
struct Discarded_Output {
    FILE *file = std::fopen("/dev/null", "w");
    Discarded_Output() = default;
    ~Discarded_Output() { std::fclose(file); }
    Discarded_Output(const Discarded_Output &) = delete;
    Discarded_Output &operator=(const Discarded_Output &) = delete;
};

// The generator's three state words; seed48 hands back the old state when it sets a new one.
struct Rng_State {
    std::array<unsigned short, 3> words;
    bool operator==(const Rng_State &) const = default;
};

inline Rng_State rng_state()
{
    unsigned short probe[3] = {0, 0, 0};
    const unsigned short *old = seed48(probe);
    Rng_State s{{old[0], old[1], old[2]}};
    seed48(s.words.data());
    return s;
}

inline void set_rng_state(Rng_State s) { seed48(s.words.data()); }

// A generation of 100 random genomes of 1514 bits (from the test's own generator, not drand48),
// with the pointer array that the evaluation takes.
struct Generation {
    std::vector<MyBitString> genomes;
    std::array<MyBitString *, 100> pointers{};

    explicit Generation(unsigned seed)
        : genomes(100)
    {
        std::mt19937 bits(seed);
        for (int i = 0; i < 100; ++i) {
            for (int b = 0; b < 1514; ++b)
                if (bits() & 1u)
                    genomes[i].set(b);
                else
                    genomes[i].clear(b);
            pointers[i] = &genomes[i];
        }
    }
    Generation(const Generation &) = delete;
    Generation &operator=(const Generation &) = delete;
};
