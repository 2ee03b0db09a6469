// The 64 x 64 x 64 growth grid of one development: eight substances emitted by up to 22 point
// sources, with each point's concentration computed on first request and cached, and an occupancy
// flag per point so that no two axon heads are ever spawned on the same point.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "3dpoint.h"
#include "MyBitString.h"

class CGrowing_Grid {
public:
    static constexpr int extent = 64;
    static constexpr int substance_count = 8;
    static constexpr int source_capacity = 22;

    // An empty grid: no sources, nothing occupied, nothing cached.
    CGrowing_Grid();
    ~CGrowing_Grid();
    CGrowing_Grid(const CGrowing_Grid &) = delete;
    CGrowing_Grid &operator=(const CGrowing_Grid &) = delete;

    // Adds a source to the table and marks its point occupied.
    void add_concentration(C3dpoint point, float amount, int substance);
    // Adds a source decoded from a 10-bit emission field: substance in bits 0-2, amount/127 in 3-9.
    void add_concentration(MyBitString emission, C3dpoint point);

    // Concentration of `substance` at (x, y, z), computed once and then served from the cache.
    // Every source must be in place before the first call.
    float get_concentration(int x, int y, int z, int substance)
    {
        const int p = index(x, y, z);
        std::uint32_t &state = fresh_state(p);
        float &cached = concentrations_[p * substance_count + substance];
        const std::uint32_t known = 1u << substance;
        if (!(state & known)) {
            cached = compute_concentration(x, y, z, substance);
            state |= known;
        }
        return cached;
    }

    void set_occupied(int x, int y, int z) { fresh_state(index(x, y, z)) |= occupied_bit; }
    bool get_occupied(int x, int y, int z) const
    {
        return (states_[index(x, y, z)] >> occupied_shift) == occupied_tag_;
    }

private:
    // Per-point state word: the grid's generation in bits 9-31, the occupied flag in bit 8 and one
    // "concentration known" flag per substance in bits 0-7. The flags are valid only while the
    // generation matches that of the grid using the storage; any other word reads as "nothing known,
    // not occupied". This is what lets a new grid start without clearing the previous one's flags.
    static constexpr int occupied_shift = 8;
    static constexpr std::uint32_t occupied_bit = 1u << occupied_shift;
    static constexpr int generation_shift = 9;
    struct Storage;

    struct Source {
        float amount;
        int substance;
        int x;
        int y;
        int z;
    };

    static int index(int x, int y, int z) { return (x * extent + y) * extent + z; }

    // The point's state word, reset first if it was left by an earlier grid.
    std::uint32_t &fresh_state(int p)
    {
        std::uint32_t &state = states_[p];
        if ((state >> generation_shift) != generation_) state = generation_ << generation_shift;
        return state;
    }

    float compute_concentration(int x, int y, int z, int substance) const;

    // Storage blocks not in use by a grid. A block outlives its grid and is handed to the next one,
    // so the flags need no clearing and the pages stay mapped from one development to the next.
    static std::vector<std::unique_ptr<Storage>> &spare_storage();

    std::unique_ptr<Storage> storage_;
    std::uint32_t *states_;
    float *concentrations_;  // [point][substance]; a value is meaningful only where its flag is set
    std::uint32_t generation_;
    std::uint32_t occupied_tag_;  // the bits from the occupied flag up of an occupied point's word
    Source sources_[source_capacity];
    int source_count_ = 0;
};
