// The 64 x 64 x 64 growth grid of one development: eight substances emitted by up to 22 point
// sources, with each point's concentration computed on first request and cached, and an occupancy
// flag per point so that no two axon heads are ever spawned on the same point.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/3dpoint.h"
#include "model/MyBitString.h"

// Functions of the distance between two grid points, looked up by their squared distance
// 0 .. 3 * 63^2. Every entry is computed once per process by the very operations that would
// otherwise run at each use, on the very same arguments, so a lookup returns the same bits. Both
// take the distance d as growth and weights form it: the square root in double, stored as float.
class CGrid_Distance_Table {
public:
    static constexpr int largest_squared = 3 * 63 * 63;
    // A grid point's distance to a point just outside the grid reaches sqrt(3 * 64^2).
    static constexpr int largest_squared_beside = 3 * 64 * 64;

    // The table, built when the program starts (no grid exists before main).
    static const CGrid_Distance_Table &get() { return table_; }

    // How a source's field falls off with the distance: pow(d, -1.0), except 1.0 at distance 0, so
    // that a source's own point receives float(1.0 * amount), exactly its amount. It reaches the
    // points just outside the grid, for forms that compute a neighbour's value before looking
    // whether it lies inside.
    double falloff(int squared) const { return falloff_[squared]; }
    const double *falloffs() const { return falloff_; }
    // pow(d, 3.0): how a tip's weight falls off with its distance to the receiving cell.
    double cube(int squared) const { return cube_[squared]; }

private:
    CGrid_Distance_Table();
    static const CGrid_Distance_Table table_;

    double falloff_[largest_squared_beside + 1];
    double cube_[largest_squared + 1];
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

    void set_occupied(int x, int y, int z) { occupy(site(x, y, z)); }

    // The same by site: a point's index into the grid padded by one layer on every side. The
    // padding's sites are outside the grid; a neighbour's site is the point's plus a step.
    static constexpr int padded_extent = extent + 2;
    static constexpr int site_count = padded_extent * padded_extent * padded_extent;
    static constexpr int step_x = padded_extent * padded_extent;
    static constexpr int step_y = padded_extent;
    static constexpr int step_z = 1;
    // The steps to the six neighbours, in the order -x, +x, -y, +y, -z, +z.
    static constexpr int neighbour_steps[6] = {-step_x, step_x, -step_y, step_y, -step_z, step_z};
    static int site(int x, int y, int z) { return ((x + 1) * padded_extent + y + 1) * padded_extent + z + 1; }
    static C3dpoint point_of(int site)
    {
        return C3dpoint(site / step_x - 1, site / step_y % padded_extent - 1, site % padded_extent - 1);
    }

    float concentration_at(int site, int substance)
    {
        if (!sources_settled_) settle_sources();
        if (!is_known(cached_[substance * site_count + site])) learn_concentration(site, substance);
        return known_concentration(site, substance);
    }
    // Makes the concentrations of `substance` known at those of the six neighbours of `site`, the
    // grid point `point` (in the order -x, +x, -y, +y, -z, +z), whose bits are set in `directions`,
    // all of which must lie inside the grid; then known_concentration reads them.
    void know_neighbours(int site, C3dpoint point, int substance, unsigned directions)
    {
        if (!sources_settled_) settle_sources();
        const std::uint32_t *cached = cached_ + substance * site_count + site;
        unsigned unknown = 0;
        for (int d = 0; d < 6; ++d) unknown |= static_cast<unsigned>(!is_known(cached[neighbour_steps[d]])) << d;
        unknown &= directions;
        if (unknown != 0) learn_neighbours(site, point, substance, unknown);
    }
    // Asks the cache for the concentrations of `substance` that a target check and a sampling at
    // `site` will read.
    void prefetch_neighbours(int site, int substance) const
    {
        const std::uint32_t *cached = cached_ + substance * site_count + site;
        __builtin_prefetch(cached);
        __builtin_prefetch(cached - step_x);
        __builtin_prefetch(cached + step_x);
        __builtin_prefetch(cached - step_y);
        __builtin_prefetch(cached + step_y);
    }
    float known_concentration(int site, int substance) const
    {
        return std::bit_cast<float>(cached_[substance * site_count + site] & ~known_bit);
    }
    bool free_at(int site) const { return (sites_[site] & taken_bits) == 0; }
    void occupy(int site);
    // Number of the six neighbours of `site` (inside the grid) that lie inside the grid and are not
    // occupied: kept per site, as occupying a point takes one from each of its neighbours' counts.
    int count_free_neighbours(int site) const { return sites_[site] & free_count_bits; }

    // ---- For the tests only: nothing in the programs uses these. ----
    // Concentration of `substance` at (x, y, z), computed once and then served from the cache.
    // Every source must be in place before the first call.
    float get_concentration(int x, int y, int z, int substance) { return concentration_at(site(x, y, z), substance); }
    bool get_occupied(int x, int y, int z) const { return (sites_[site(x, y, z)] & occupied_bit) != 0; }

private:
    // A site is one byte, so that the sites of a whole grid stay near in the cache: its number of
    // in-grid neighbours not occupied in the low bits, and a bit each for occupied and for the
    // padding outside the grid. A neighbour's byte then tells at once whether it is inside and free.
    // The padding's counts are never read; they start above the one neighbour a padding site can
    // have inside the grid, so that occupying that neighbour cannot borrow from the marks.
    using Site = std::uint8_t;
    static constexpr Site free_count_bits = 0x07;
    static constexpr Site occupied_bit = 0x08;
    static constexpr Site outside_bit = 0x10;
    static constexpr Site taken_bits = occupied_bit | outside_bit;
    struct Storage;

    // A cached concentration is the float's bits with the top bit set: a concentration is never
    // negative, so that bit is free to say the value is known, and the flag shares the value's cache
    // line. A word of zeros is unknown, so fresh storage needs no clearing.
    static constexpr std::uint32_t known_bit = 0x80000000u;
    static bool is_known(std::uint32_t word) { return (word & known_bit) != 0; }

    // A source as its substance's list holds it; the lists keep the table order within a substance.
    struct Source {
        float amount;
        int x;
        int y;
        int z;
    };

    // Before the first concentration is read: the concentrations a previous grid left in the
    // storage stay known for every substance whose sources are the same, in the same order, as
    // this grid's (a concentration depends on nothing else); the others are forgotten.
    void settle_sources();

    // Computes and caches the concentration of `substance` at `site`.
    void learn_concentration(int site, int substance);
    // The same at the neighbours of `site` (the point `point`) in the directions of `unknown`.
    void learn_neighbours(int site, C3dpoint point, int substance, unsigned unknown);
    // Marks the concentration of `substance` at `site` known, with the value `sum`.
    void store_concentration(int site, int substance, float sum);

    // Storage blocks not in use by a grid. A block outlives its grid and is handed to the next one
    // clean, so the pages stay mapped from one development to the next.
    static std::vector<std::unique_ptr<Storage>> &spare_storage();

    std::unique_ptr<Storage> storage_;
    std::uint32_t *cached_;  // [substance][site], as above
    Site *sites_;
    Source sources_[substance_count][source_capacity];
    int source_counts_[substance_count] = {};
    bool sources_settled_ = false;
};
