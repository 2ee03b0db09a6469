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

#include "base/drand48_lease.h"
#include "model/MyBitString.h"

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

// The generator's three state words.
struct Rng_State {
    std::array<unsigned short, 3> words;
    bool operator==(const Rng_State &) const = default;
};

inline Rng_State rng_state()
{
    Rng_State s;
    CDrand48_Lease::unpack(CDrand48_Lease::state(), s.words.data());
    return s;
}

inline void set_rng_state(Rng_State s) { CDrand48_Lease::set_state(CDrand48_Lease::pack(s.words.data())); }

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
