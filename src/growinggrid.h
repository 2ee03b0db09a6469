// The 64 x 64 x 64 growth grid of one development: eight substances emitted by up to 22 point
// sources, with each point's concentration computed on first request and cached, and an occupancy
// flag per point so that no two axon heads are ever spawned on the same point.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "3dpoint.h"
#include "MyBitString.h"

// Functions of the distance between two grid points, looked up by their squared distance
// 0 .. 3 * 63^2. Every entry is computed once per process by the very operations that would
// otherwise run at each use, on the very same arguments, so a lookup returns the same bits.
class CGrid_Distance_Table {
public:
    static constexpr int largest_squared = 3 * 63 * 63;

    // Both take the distance d as growth and weights form it, the square root in double stored as
    // float. pow(d, -1.0): how a source's field falls off with the distance.
    static double inverse(int squared) { return table().inverse[squared]; }
    // pow(d, 3.0): how a tip's weight falls off with its distance to the receiving cell.
    static double cube(int squared) { return table().cube[squared]; }

private:
    struct Entries {
        Entries();
        double inverse[largest_squared + 1];
        double cube[largest_squared + 1];
    };
    static const Entries &table();
};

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

    void set_occupied(int x, int y, int z);
    bool get_occupied(int x, int y, int z) const { return marks_[padded_index(x, y, z)] == occupied; }
    // Number of the six neighbours of (x, y, z) that lie inside the grid and are not occupied.
    int count_free_neighbours(int x, int y, int z) const
    {
        const std::uint8_t *m = marks_ + padded_index(x, y, z);
        return (m[-padded_x] == free) + (m[padded_x] == free) + (m[-padded_y] == free) + (m[padded_y] == free) +
               (m[-1] == free) + (m[1] == free);
    }

private:
    // Per-point state word of the concentration cache: the grid's generation in bits 8-31 and one
    // "concentration known" flag per substance in bits 0-7. The flags are valid only while the
    // generation matches that of the grid using the storage; any other word reads as "nothing
    // known". This is what lets a new grid start without clearing the previous one's flags.
    static constexpr int generation_shift = 8;

    // Occupancy is a mark per point of the grid padded by one layer on every side, the padding
    // marked as outside: a neighbour's mark then tells at once whether it is inside and free.
    static constexpr std::uint8_t free = 0;
    static constexpr std::uint8_t occupied = 1;
    static constexpr std::uint8_t outside = 2;
    static constexpr int padded_extent = extent + 2;
    static constexpr int padded_y = padded_extent;
    static constexpr int padded_x = padded_extent * padded_extent;
    struct Storage;

    // A source as its substance's list holds it; the lists keep the table order within a substance.
    struct Source {
        float amount;
        int x;
        int y;
        int z;
    };

    static int index(int x, int y, int z) { return (x * extent + y) * extent + z; }
    static int padded_index(int x, int y, int z) { return ((x + 1) * padded_extent + y + 1) * padded_extent + z + 1; }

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
    std::uint8_t *marks_;    // [padded point]: free, occupied or outside
    std::uint32_t generation_;
    Source sources_[substance_count][source_capacity];
    int source_counts_[substance_count] = {};
};
