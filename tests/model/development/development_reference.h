// A plain, literal development of a controller from its genome, for checking the real one bit for
// bit: per-point records, every source scanned for every concentration, pow at every use, and a
// full walk of the axon list in every pass. It shares no code with the development classes; only
// the genome bit string and the body anchors come from the system.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <list>
#include <vector>

#include "model/3dpoint.h"
#include "model/MyBitString.h"

namespace development_reference {

// Coordinates run from 0 to 63, which is what the 6-bit fields read by point_field can hold.
constexpr int extent = 64;

struct Source {
    float amount;
    int substance;
    int x, y, z;
};

// The growth grid: a concentration and a known flag per point and substance, an occupied flag per
// point, and the source table in order of addition.
struct Grid {
    std::vector<float> concentration = std::vector<float>(extent * extent * extent * 8);
    std::vector<char> known = std::vector<char>(extent * extent * extent * 8);
    std::vector<char> occupied = std::vector<char>(extent * extent * extent);
    std::vector<Source> sources;

    // Flattens a point with z varying fastest: (1, 2, 3) gives 1 * 4096 + 2 * 64 + 3 = 4227. There
    // is no range check, so callers must rule out points outside the grid first.
    static int point(int x, int y, int z) { return (x * extent + y) * extent + z; }

    // Every source has to be added before the first call of get, because a concentration once
    // marked known is not computed again. The source's point also becomes occupied, so no axon can
    // grow onto it.
    void add_source(const MyBitString &genome, int emission_at, int x, int y, int z)
    {
        const int substance = genome.value_at(emission_at, 3);
        const auto amount = static_cast<float>(genome.value_at(emission_at + 3, 7) / 127.0);
        sources.push_back({amount, substance, x, y, z});
        occupied[point(x, y, z)] = 1;
    }

    float get(int x, int y, int z, int s)
    {
        const int i = point(x, y, z) * 8 + s;
        if (known[i]) return concentration[i];
        concentration[i] = 0.0f;
        for (const Source &src : sources) {
            if (src.substance != s) continue;
            const double dx = x - src.x;
            const double dy = y - src.y;
            const double dz = z - src.z;
            const auto squared = static_cast<float>(dx * dx + dy * dy + dz * dz);
            const auto d = static_cast<float>(std::sqrt(static_cast<double>(squared)));
            // A source on the point itself counts in full, which avoids dividing by zero.
            // Elsewhere it fades with distance: amount 0.5 at distance 2 adds 0.25.
            const float contribution =
                d == 0.0f ? src.amount
                          : static_cast<float>(std::pow(static_cast<double>(d), -1.0) * static_cast<double>(src.amount));
            // The sum is rounded to float after each source, so the order of the source table can
            // change the last bits.
            concentration[i] += contribution;
        }
        known[i] = 1;
        return concentration[i];
    }
};

struct Cell {
    int number;
    int x, y, z;
    int substances[4];
    float thresholds[4];
    float hairiness;
    float inhibitory;
    int max_inactive_turns;

    // Each call takes one number from drand48, so the number and order of calls affect every later
    // draw.
    bool draws_inhibitory() const { return inhibitory > drand48(); }
};

// Reads 61 bits from field_at: four pairs of a 3-bit substance and an 8-bit threshold, then 8, 7
// and 2 bits. Thresholds reach 255 / 128, hairiness runs from 0 to 12.7 and the inactive limit
// from 1 to 4.
inline Cell axon_cell(const MyBitString &genome, int field_at, C3dpoint p, int number)
{
    Cell c{number, p.x(), p.y(), p.z(), {}, {}, 0.0f, 0.0f, 0};
    for (int i = 0; i < 4; ++i) {
        c.substances[i] = genome.value_at(field_at + 11 * i, 3);
        c.thresholds[i] = static_cast<float>(genome.value_at(field_at + 11 * i + 3, 8) / 128.0);
    }
    c.inhibitory = static_cast<float>(genome.value_at(field_at + 44, 8));
    c.hairiness = static_cast<float>(genome.value_at(field_at + 52, 7) / 10.0);
    c.max_inactive_turns = genome.value_at(field_at + 59, 2) + 1;
    return c;
}

struct Head {
    // Points into the senders vector of develop, which must neither reallocate nor go away while
    // heads exist.
    const Cell *home;
    int x, y, z;
    int distance_to_home;
    // Index into the home cell's substances and thresholds; 4 means that all four thresholds have
    // been passed.
    int follow_index;
    int inactive_turns = 0;
    bool still_growing = true;
};

using Axon_List = std::list<Head>;

struct Neighbour {
    int x, y, z;
    bool inside;
};

// The order of the six directions fixes the order of random draws and float sums in turn, so it
// can't be changed freely.
inline void neighbours(int x, int y, int z, Neighbour (&n)[6])
{
    n[0] = {x - 1, y, z, x > 0};
    n[1] = {x + 1, y, z, x <= 62};
    n[2] = {x, y - 1, z, y > 0};
    n[3] = {x, y + 1, z, y <= 62};
    n[4] = {x, y, z - 1, z > 0};
    n[5] = {x, y, z + 1, z <= 62};
}

// One spawn attempt on (x, y, z); a child goes directly behind `at`.
inline bool grow_coordinate(Grid &grid, Axon_List &list, Axon_List::iterator at, float share, float total, int x,
                            int y, int z)
{
    Neighbour around[6];
    neighbours(x, y, z, around);
    int n = 0;
    for (const Neighbour &b : around)
        if (b.inside && !grid.occupied[Grid::point(b.x, b.y, b.z)]) ++n;
    // An occupied target returns before drand48 is called and so uses up no draw.
    if (grid.occupied[Grid::point(x, y, z)]) return false;
    const double t = static_cast<double>(share) * n / 5.0;
    const double r = drand48();
    // The factor grows with the total concentration: total 0 gives 0.7, and total 1 gives 1.2,
    // which the next line caps at 1.
    const auto q = static_cast<float>(1.7 - 1.0 / std::pow(2.0, static_cast<double>(total)));
    const double p = q > 1.0 ? t : q * t;
    // The negated test also rejects a NaN chance, which arises when turn divides 0 by 0. Writing p
    // <= r instead would let such a head grow.
    if (!(p > r)) return false;
    grid.occupied[Grid::point(x, y, z)] = 1;
    // The child inherits the substance its parent now follows and starts with a fresh inactive
    // count. As each child goes directly behind the parent, later directions end up ahead of
    // earlier ones.
    list.insert(std::next(at), Head{at->home, x, y, z, at->distance_to_home + 1, at->follow_index});
    return true;
}

// One turn of the head at `at`: 1 spawned, -1 still growing, 0 stopped.
inline int turn(Grid &grid, Axon_List &list, Axon_List::iterator at)
{
    Head &h = *at;
    if (!h.still_growing) return 0;
    // At most one threshold is passed per turn. Passing the fourth one stops the head in this same
    // turn, before it tries to grow.
    if (h.follow_index != 4) {
        const float c = grid.get(h.x, h.y, h.z, h.home->substances[h.follow_index]);
        if (c > h.home->thresholds[h.follow_index]) ++h.follow_index;
    }
    bool grew = false;
    if (h.follow_index > 3) {
        h.still_growing = false;
    } else {
        const int s = h.home->substances[h.follow_index];
        Neighbour around[6];
        neighbours(h.x, h.y, h.z, around);
        float v[6];
        // -1 marks a neighbour outside the grid; it can't be mistaken for a concentration, as
        // source amounts are not negative.
        for (int d = 0; d < 6; ++d) v[d] = around[d].inside ? grid.get(around[d].x, around[d].y, around[d].z, s) : -1.0f;
        float total = 0.0f;
        for (float value : v)
            if (value > -1.0f) total += value;
        float minimum = 100000.0f;
        for (float value : v)
            if (value > -1.0f && value < minimum) minimum = value;
        bool valid[6];
        for (int d = 0; d < 6; ++d) valid[d] = v[d] > -1.0f;
        // Shares come from the excess over the lowest neighbour. With hairiness 2, concentrations
        // 0.5, 0.3 and 0.2 become 0.3, 0.1 and 0, then 0.09, 0.01 and 0, and finally shares of
        // 0.9, 0.1 and 0.
        for (int d = 0; d < 6; ++d)
            if (valid[d]) v[d] -= minimum;
        for (int d = 0; d < 6; ++d)
            if (valid[d])
                v[d] = static_cast<float>(std::pow(static_cast<double>(v[d]), static_cast<double>(h.home->hairiness)));
        float sum = 0.0f;
        for (int d = 0; d < 6; ++d)
            if (valid[d]) sum += v[d];
        // If all valid neighbours are equal and hairiness is above 0, the sum is 0 and the shares
        // become NaN; grow_coordinate then takes its draws but spawns nothing.
        for (int d = 0; d < 6; ++d)
            if (valid[d]) v[d] /= sum;
        for (int d = 0; d < 6; ++d)
            if (around[d].inside &&
                grow_coordinate(grid, list, at, v[d], total, around[d].x, around[d].y, around[d].z))
                grew = true;
    }
    if (grew) return 1;
    // The count needs no reset, because pass erases a head that has grown.
    ++h.inactive_turns;
    if (h.inactive_turns >= h.home->max_inactive_turns) h.still_growing = false;
    return h.still_growing ? -1 : 0;
}

// One growth pass over the whole list; true if any head returned non-zero.
inline bool pass(Grid &grid, Axon_List &list)
{
    bool any = false;
    for (auto at = list.begin(); at != list.end();) {
        // Taken before the turn, so children inserted behind this head wait for the next pass and
        // erasing the head leaves the loop's position valid.
        const auto successor = std::next(at);
        const int r = turn(grid, list, at);
        if (r != 0) any = true;
        if (r > 0) list.erase(at);
        at = successor;
    }
    return any;
}

// Adds up what each head contributes to this receiver under its home cell's number, then scales
// the row so that its absolute values sum to about 1.
inline void weight_row(float *row, const Cell &receiver, const Axon_List &list)
{
    for (const Head &h : list) {
        const int k = h.home->number;
        // Strength drops by 0.01 per growth step: 25 steps leave 0.75, and from 100 steps on
        // nothing is left.
        auto g = static_cast<float>(1.0 - 0.01 * h.distance_to_home);
        if (g < 0.0f) g = 0.0f;
        // The sign is drawn anew for each head and each receiver, even where the strength is 0.
        const double sign = h.home->draws_inhibitory() ? -1.0 : 1.0;
        const double dx = h.x - receiver.x;
        const double dy = h.y - receiver.y;
        const double dz = h.z - receiver.z;
        const auto d = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
        // Falls with the cube of the distance: strength 0.75 at distance 2 gives 0.09375 before
        // the sign.
        const double term = d == 0.0f ? sign * g : sign * g / std::pow(static_cast<double>(d), 3.0);
        row[k] = static_cast<float>(row[k] + term);
    }
    // Cleared before the total is taken, so a cell's link to itself takes no share of the row.
    row[receiver.number] = 0.0f;
    float total = 0.0f;
    for (int j = 0; j < 16; ++j) total += std::fabs(row[j]);
    // A row that no head contributes to stays all zero instead of turning into NaN.
    const float scale = total == 0.0f ? 0.0f : static_cast<float>(1.0 / total);
    for (int j = 0; j < 16; ++j) row[j] *= scale;
}

struct Controller {
    // Indexed by receiver, then sender. Rows 0 to 3 stay zero because sensors are not receivers.
    float weights[16][16] = {};
    float thresholds[10] = {};
};

inline C3dpoint point_field(const MyBitString &genome, int at)
{
    return C3dpoint(genome.value_at(at, 6), genome.value_at(at + 6, 6), genome.value_at(at + 12, 6));
}

// The whole development of a 1514-bit genome, drawing from the shared generator.
inline Controller develop(const MyBitString &genome)
{
    Controller result;
    Grid grid;
    Axon_List list;
    std::vector<Cell> senders;  // sensors 0..3, then neurons 6..15, in the order of their first heads
    std::vector<Cell> receivers;
    // Room for all 4 sensors and 10 neurons up front keeps the cells in place for the pointers
    // held by heads.
    senders.reserve(14);
    for (int i = 0; i < 4; ++i) senders.push_back(axon_cell(genome, 61 * i, get_sensor_pos(i), i));
    for (int i = 0; i < 2; ++i) {
        const C3dpoint p = get_wheel_pos(i);
        receivers.push_back(Cell{4 + i, p.x(), p.y(), p.z(), {}, {}, 0.0f, 0.0f, 0});
        grid.add_source(genome, 244 + 10 * i, p.x(), p.y(), p.z());
    }
    for (int i = 0; i < 10; ++i) {
        // A neuron block takes 97 bits: 61 for the axon, 10 for its source, 18 for its position
        // and 8 for its threshold. Ten blocks from 264 end at 1234, where the 28-bit extra sources
        // begin.
        const int block = 264 + 97 * i;
        const C3dpoint p = point_field(genome, block + 71);
        senders.push_back(axon_cell(genome, block, p, 6 + i));
        receivers.push_back(senders.back());
        grid.add_source(genome, block + 61, p.x(), p.y(), p.z());
        result.thresholds[i] = static_cast<float>(genome.value_at(block + 89, 8) / 127.0);
    }
    for (int j = 0; j < 10; ++j) {
        const int block = 1234 + 28 * j;
        const C3dpoint p = point_field(genome, block + 10);
        grid.add_source(genome, block, p.x(), p.y(), p.z());
    }
    for (const Cell &c : senders) list.push_back(Head{&c, c.x, c.y, c.z, 0, 0});

    // This ends because each spawn uses up a free grid point and a head that doesn't spawn has at
    // most four turns.
    while (pass(grid, list)) {
    }

    // Wheels come first, then neurons; weight_row draws random signs, so this order is part of the
    // result.
    for (const Cell &r : receivers) weight_row(result.weights[r.number], r, list);
    return result;
}

}  // namespace development_reference
