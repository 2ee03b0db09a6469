// One growing tip of an axon: its grid point, the cell it grows from, how many growth steps lie
// between it and that cell, and its growth state. A turn of growth reads the concentrations around
// the tip and may spawn new tips on neighbouring points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/drand48_lease.h"
#include "float_pow.h"
#include "model/3dpoint.h"

class CGrowing_Axon_Cell;
class CGrowing_Axon_List;
class CGrowing_Grid;

class alignas(64) CGrowing_Axon_Head final {
public:
    static constexpr int direction_count = 6;  // -x, +x, -y, +y, -z, +z

    CGrowing_Axon_Head(C3dpoint position, CGrowing_Axon_Cell *home, int distance_to_home, int follow_index);

    C3dpoint get_position() const { return C3dpoint(position[0], position[1], position[2]); }
    CGrowing_Axon_Cell *get_home() const { return home; }
    int get_home_number() const;
    int get_distance_to_home() const { return distance_to_home; }

    // One growth turn; `node` is the list node holding this head, spawned heads go directly behind
    // it. Returns 1 if the head spawned, -1 if it spawned nothing but is still growing, 0 if it has
    // stopped.
    int grow(CGrowing_Grid &grid, CGrowing_Axon_List *node);

    // The parts of a growing head's turn, in order, for passes that keep their heads elsewhere than
    // in a list (CGrowth_Passes). A turn is prepare (unless nothing it reads has changed since the
    // last), attempts, a claim of each target spawned onto and the child there, then finish.
    //
    // The target check and the sampling: what the turn reads that no other head's turn changes.
    // True when the target advanced, so that the head's next turn must check again.
    bool prepare(CGrowing_Grid &grid);
    // The draws and the decisions of the attempts: the set of directions (bit d for direction d) to
    // spawn onto. None, and no draw, when the head stops here, past its fourth target.
    unsigned attempts(CGrowing_Grid &grid);
    // The same with the draws from `draws`.
    unsigned attempts(CGrowing_Grid &grid, CDrand48_Lease::Run &draws);
    // Occupies the neighbour in direction d, which the head spawns onto.
    void claim(CGrowing_Grid &grid, int d) const;
    // The child of `parent` on its neighbour in direction d, one step further from home.
    CGrowing_Axon_Head(const CGrowing_Axon_Head &parent, int d);
    // The head becomes its own child in direction d, as a child made from it is; for a child that
    // takes its parent's place.
    void become_child(int d);
    // The end of the turn: 1 if the head spawned, else the idle turn counted, -1 if it still grows
    // and 0 if it has stopped.
    int finish(bool spawned);

    // The chance of a spawn attempt is its t = share * n / 5 times this factor: the damping
    // q = 1.7 - 1 / 2^total of a weak total concentration around the head, or 1 when q exceeds 1.
    static float damping_factor(float total);
    // The same within a relative 2^-17, for estimates of the chances.
    static float rough_damping_factor(float total);

    // Heads come from a pool kept between developments.
    static void *operator new(std::size_t size);
    static void operator delete(void *p);

    // ---- For the tests only: nothing in the programs uses these. ----
    bool get_still_growing() const { return still_growing; }
    // Euclidean distance from this head to `point`.
    float get_distance_to_position(C3dpoint point) const;
    // One attempt to spawn a head on the neighbouring point (x, y, z); none on any other point.
    bool grow_coordinate(CGrowing_Grid &grid, CGrowing_Axon_List *node, float share, float total, int x, int y,
                         int z);
    // An estimated chance q settles a draw r when r < q (1 - m) or r > q (1 + m), m being this
    // margin (2^-9 unless set): far more than the estimate's error. Tests widen it so that the exact
    // shares are worked out far more often than in a run; the results are the same at every margin
    // from the default up.
    static double estimate_margin() { return margin; }
    static void set_estimate_margin(double m);
    // Number of heads in existence, for tests of ownership.
    static std::size_t count_alive();

private:
    // The estimate margin m, with (1 - m) 2^48 and (1 + m) 2^48 (a draw times 2^48 is its state).
    static double margin;
    static double estimate_below;
    static double estimate_above;

    // What a head reads around itself for one target: the shares of the six directions (those of
    // directions outside the grid unused), and the damping factor of the total. The head's point
    // never changes and its grid's concentrations never change once asked for, so a head following
    // the same target in its next turn, having spawned nothing, reads exactly the same again.
    //
    // Most attempts are settled by a close estimate of their chance alone: a draw lies within the
    // estimate's error of the chance only rarely. So a sampling first holds, per direction, an
    // estimate of damping * share / 5 from rough powers, as a weight and the sum that the weights
    // are shares of; the first attempt whose draw the estimate cannot settle has the exact shares and
    // the damping factor worked out, which the sampling holds from then on.
    struct Sampling {
        std::int8_t follow_index = -1;  // the target this was read for; -1 before the first reading
        bool exact;                     // shares holds the shares and damping the factor; otherwise the estimates
        float shares[direction_count];  // the shares, or the weights of the estimates
        float damping;                  // the damping factor, or the sum of the estimates' powers
    };

    // Samples the followed substance around the head.
    void sample(CGrowing_Grid &grid);
    // The sampled values above their minimum at the in-grid neighbours, in direction order, whose
    // concentrations must be known; returns their total before the minimum is taken off.
    float read_differences(const CGrowing_Grid &grid, float *value) const;
    // The shares from the differences: sharpened by the hairiness and normalised.
    void exact_shares(float *value);
    // The weights of the estimates of damping * share / 5 and their sum, from the differences in direction order (-x .. +y in
    // `low`, -z, +z in lanes 0 and 1 of `high`, 0 outside the grid and in the two lanes left) and
    // an estimate of the damping factor, unless the rough powers do not cover them (then false).
    bool estimate_shares(rough_pow_lanes::Floats low, rough_pow_lanes::Floats high, float damping);
    // Replaces the estimates by the exact shares.
    void settle_shares(const CGrowing_Grid &grid);
    // One spawn attempt, a draw and its decision, on the free neighbour in direction d with the
    // chance t * damping, the child put behind `node`.
    bool attempt(CGrowing_Grid &grid, CGrowing_Axon_List *node, float share, float damping, int d);
    // attempts, the draws' states taken by draw_states(count, states).
    template <class Draw_States>
    unsigned attempts_drawing(CGrowing_Grid &grid, Draw_States draw_states);
    // The decisions of the attempts on the free targets `free_targets`, with n[d] free neighbours
    // around the target in direction d, from the states of their draws in direction order
    // (states[i] is the i-th attempt's).
    unsigned decide(const CGrowing_Grid &grid, unsigned free_targets, const int (&n)[direction_count],
                    const double (&states)[direction_count]);
    // The same from the exact shares, for the targets in `targets`.
    unsigned decide_exactly(unsigned free_targets, unsigned targets, const int (&n)[direction_count],
                            const double (&states)[direction_count]) const;

    // A head is one cache line (it is aligned to one): the many heads of a development stay few
    // lines, and a turn reads and writes just its own.
    CGrowing_Axon_Cell *home;  // not owned
    int site;                  // the grid's index of `position`
    int distance_to_home;
    std::int8_t follow_index;  // 0..3: the target substance followed; 4 once all four are reached
    std::uint8_t inactive_turns = 0;
    bool still_growing = true;
    std::uint8_t inside_directions;  // bit d set when the neighbour in direction d is inside the grid
    std::int8_t failed_check = -1;  // a target whose threshold the concentration here does not exceed
    std::uint8_t position[3];       // the grid point, x, y, z (0..63 each)
    // Kept by CGrowth_Passes: whether the head's next turn must prepare again.
    friend class CGrowth_Passes;
    bool prepare_again = false;
    Sampling sampling;
};
