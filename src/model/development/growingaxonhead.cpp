#include "growingaxonhead.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/check.h"
#include "base/drand48_lease.h"
#include "base/objectpool.h"
#include "float_pow.h"
#include "growingaxonlist.h"
#include "growingcell.h"
#include "growinggrid.h"

namespace {

using Pool = CObject_Pool<sizeof(CGrowing_Axon_Head), alignof(CGrowing_Axon_Head)>;

// Constant-initialized: no guard on the way to it.
constinit Pool heads;

// The sites of the six neighbours of a point relative to its own, in the order in which they are
// sampled and tried: -x, +x, -y, +y, -z, +z.
constexpr int direction_count = CGrowing_Axon_Head::direction_count;
constexpr const int (&steps)[direction_count] = CGrowing_Grid::neighbour_steps;

// The directions whose bits are set in a set of six, in order: a head's in-grid neighbours.
struct Directions {
    int count = 0;
    std::uint8_t list[direction_count] = {};
};

constexpr std::array<Directions, 64> make_inside_lists()
{
    std::array<Directions, 64> lists{};
    for (unsigned set = 0; set < 64; ++set)
        for (int d = 0; d < direction_count; ++d)
            if ((set >> d) & 1u) lists[set].list[lists[set].count++] = static_cast<std::uint8_t>(d);
    return lists;
}

constexpr std::array<Directions, 64> inside_lists = make_inside_lists();

}  // namespace

CGrowing_Axon_Head::CGrowing_Axon_Head(C3dpoint position, CGrowing_Axon_Cell *home, int distance_to_home,
                                       int follow_index)
    : home(home),
      site(CGrowing_Grid::site(position.x(), position.y(), position.z())),
      distance_to_home(distance_to_home),
      follow_index(follow_index),
      inside_directions(static_cast<std::uint8_t>(
          (position.x() > 0) | (position.x() < CGrowing_Grid::extent - 1) << 1 | (position.y() > 0) << 2 |
          (position.y() < CGrowing_Grid::extent - 1) << 3 | (position.z() > 0) << 4 |
          (position.z() < CGrowing_Grid::extent - 1) << 5)),
      position{static_cast<std::uint8_t>(position.x()), static_cast<std::uint8_t>(position.y()),
               static_cast<std::uint8_t>(position.z())}
{
    static_assert(sizeof(CGrowing_Axon_Head) == 64, "a head is one cache line");
}

void *CGrowing_Axon_Head::operator new(std::size_t) { return heads.take(); }

void CGrowing_Axon_Head::operator delete(void *p) { heads.give_back(p); }

std::size_t CGrowing_Axon_Head::count_alive() { return heads.in_use(); }

int CGrowing_Axon_Head::get_home_number() const { return home->get_number(); }

float CGrowing_Axon_Head::get_distance_to_position(C3dpoint point) const
{
    const double dx = position[0] - point.x();
    const double dy = position[1] - point.y();
    const double dz = position[2] - point.z();
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

int CGrowing_Axon_Head::grow(CGrowing_Grid &grid, CGrowing_Axon_List *node)
{
    if (!still_growing) return 0;
    prepare(grid);
    // Each child goes directly behind the node, so the children end up in reverse order of their
    // directions.
    const unsigned spawns = attempts(grid);
    for (unsigned rest = spawns; rest != 0; rest &= rest - 1) {
        const int d = std::countr_zero(rest);
        claim(grid, d);
        node->insert(new CGrowing_Axon_Head(*this, d));
    }
    return finish(spawns != 0);
}

bool CGrowing_Axon_Head::prepare(CGrowing_Grid &grid)
{
    // Target check: once the concentration here exceeds the current target's threshold, follow the
    // next target (at most one step per turn). The concentration here never changes, so a target
    // whose check has failed once fails again and need not be read again.
    bool advanced = false;
    if (follow_index != 4 && follow_index != failed_check) {
        const int substance = home->get_substance_from_substances_to_follow(follow_index);
        const float c = grid.concentration_at(site, substance);
        advanced = c > home->get_threshold_from_substances_to_follow(follow_index);
        if (advanced)
            ++follow_index;
        else
            failed_check = follow_index;
    }

    // A head past its fourth target stops in this turn without sampling; any other samples its
    // target, unless it holds that sampling already.
    if (follow_index <= 3 && sampling.follow_index != follow_index) sample(grid);
    return advanced;
}

int CGrowing_Axon_Head::finish(bool spawned)
{
    // An idle turn uses up one of the home cell's allowance of such turns; without a branch on the
    // outcome, since a head that spawned never turns again and its count does not matter.
    inactive_turns = static_cast<std::uint8_t>(inactive_turns + !spawned);
    still_growing = still_growing && (spawned || inactive_turns < home->get_max_inactive_turns());
    return spawned ? 1 : -static_cast<int>(still_growing);
}

// q = 1.7 - 1 / 2^total with pow's 2^total, as float. For totals from 0 on, an estimate of
// 1 / 2^total = 2^-total within a relative 2^-41, at most 1, gives 1.7 - 2^-total within 2^-41 + 2^-53
// of 1.7 - 1 / 2^total, and so, q being at least 0.7, within a relative 2^-40 of the value from pow;
// it settles q unless that lies near the middle between two floats, where pow decides.
static float damping_q(float total)
{
    double power;
    float q;
    if (total >= 0.0f && estimate_power_of_two(-total, power) && settles_as_float(1.7 - power, q)) return q;
    return static_cast<float>(1.7 - 1.0 / std::pow(2.0, static_cast<double>(total)));
}

// From a total of 0.52 on, q = 1.7 - 1 / 2^total lies above 1.0026, far more than any rounding of pow
// from 1, so the factor is 1 without computing q.
constexpr float undamped_total = 0.52f;

float CGrowing_Axon_Head::damping_factor(float total)
{
    if (total >= undamped_total) return 1.0f;
    const auto q = damping_q(total);
    return q > 1.0 ? 1.0f : q;
}

// q = 1.7 - 2^-total from the rough 2^-total, which is at most 1 and off by at most 2^-17.5 of it,
// and from 1.7f, within 2^-25 of 1.7; q is at least 0.7, and the factor, min(1, q), moves no more
// than q.
float CGrowing_Axon_Head::rough_damping_factor(float total)
{
    if (total >= undamped_total) return 1.0f;
    if (!(total >= 0.0f)) return damping_factor(total);
    const float q = 1.7f - rough_power_of_two(-total);
    return q > 1.0f ? 1.0f : q;
}

// The estimate of a chance is off by at most twice the rough powers' error (a share's power and the
// sum of powers; they are proven within 2^-14.6, rough_pow_error states 2^-13 with room), the rough
// damping factor's 2^-17 and a few float roundings of the exact shares and of the weights and their
// sum: below 2^-13.4, and 2^-9 is more than ten times that. The draw times the sum and the weight
// times the room and the margin's bound, each one double product, move the comparison by 2^-52
// more. A weight is 0 only where the exact share is 0 too (the rough power is 0 only below 2^-159,
// where the exact power's float is +0); there the estimate settles a draw only when above 0, as the
// exact chance does, and a draw of 0 goes to the exact shares.
constexpr double default_margin = 0x1p-9;
constinit double CGrowing_Axon_Head::margin = default_margin;
constinit double CGrowing_Axon_Head::estimate_below = (1.0 - default_margin) * 0x1p48;
constinit double CGrowing_Axon_Head::estimate_above = (1.0 + default_margin) * 0x1p48;

void CGrowing_Axon_Head::set_estimate_margin(double m)
{
    margin = m;
    estimate_below = (1.0 - m) * 0x1p48;
    estimate_above = (1.0 + m) * 0x1p48;
}

namespace {

constexpr std::uint8_t all_inside = (1u << direction_count) - 1;

// read_differences for a head whose six neighbours all lie inside the grid, in lanes: -x, +x, -y, +y
// in `low`, -z, +z in lanes 0 and 1 of `high` (lanes 2 and 3 +0). The same additions in the same
// order, without the list of directions; the minimum of the values and the starting 100000 taken in
// the lanes, pairs and then pairs of pairs, without a branch: a minimum is the same in any order.
[[gnu::always_inline]] inline float read_all_differences(const CGrowing_Grid &grid, int site, int substance,
                                                         rough_pow_lanes::Floats &low, rough_pow_lanes::Floats &high)
{
    using rough_pow_lanes::Floats;
    float value[direction_count];
    for (int d = 0; d < direction_count; ++d) value[d] = grid.known_concentration(site + steps[d], substance);
    float total = 0.0f;
    for (int d = 0; d < direction_count; ++d) total += value[d];
    const Floats first = {value[0], value[1], value[2], value[3]};
    const Floats second = {value[4], value[5], 100000.0f, 100000.0f};
    Floats minimum = first < second ? first : second;
    Floats turned = __builtin_shufflevector(minimum, minimum, 2, 3, 0, 1);
    minimum = turned < minimum ? turned : minimum;
    turned = __builtin_shufflevector(minimum, minimum, 1, 0, 3, 2);
    minimum = turned < minimum ? turned : minimum;
    low = first - minimum;
    high = Floats{value[4], value[5], 0.0f, 0.0f} - Floats{minimum[0], minimum[0], 0.0f, 0.0f};
    return total;
}

}  // namespace

void CGrowing_Axon_Head::sample(CGrowing_Grid &grid)
{
    // Sample the substance at the in-grid neighbours, in direction order; the others take no part
    // in the total, the minimum or the shares.
    const int substance = home->get_substance_from_substances_to_follow(follow_index);
    grid.know_neighbours(site, get_position(), substance, inside_directions);
    sampling.follow_index = static_cast<std::int8_t>(follow_index);

    // The differences in direction order, 0 for the directions outside the grid; in `value` as
    // read_differences lists them.
    float value[direction_count];
    rough_pow_lanes::Floats low, high;
    float total;
    if (inside_directions == all_inside) {
        total = read_all_differences(grid, site, substance, low, high);
    } else {
        total = read_differences(grid, value);
        const Directions &inside = inside_lists[inside_directions];
        float differences[8] = {};
        for (int i = 0; i < inside.count; ++i) differences[inside.list[i]] = value[i];
        std::memcpy(&low, differences, sizeof low);
        std::memcpy(&high, differences + 4, sizeof high);
    }

    // Estimates where the rough powers cover the differences; otherwise the exact shares at once,
    // with the damping factor.
    sampling.exact = !estimate_shares(low, high, rough_damping_factor(total));
    if (!sampling.exact) return;
    sampling.damping = damping_factor(total);
    if (inside_directions == all_inside) {
        std::memcpy(value, &low, sizeof low);
        std::memcpy(value + 4, &high, 2 * sizeof(float));
    }
    exact_shares(value);
}

float CGrowing_Axon_Head::read_differences(const CGrowing_Grid &grid, float *value) const
{
    const int substance = home->get_substance_from_substances_to_follow(follow_index);
    const Directions &inside = inside_lists[inside_directions];
    float total = 0.0f;
    float minimum = 100000.0f;
    for (int i = 0; i < inside.count; ++i) {
        value[i] = grid.known_concentration(site + steps[inside.list[i]], substance);
        total += value[i];
        if (value[i] < minimum) minimum = value[i];
    }
    for (int i = 0; i < inside.count; ++i) value[i] -= minimum;
    return total;
}

void CGrowing_Axon_Head::exact_shares(float *value)
{
    // The differences sharpened by the hairiness and normalised. When all sharpened values are 0 the
    // shares are 0/0, which loses every comparison in the spawn attempt.
    const Directions &inside = inside_lists[inside_directions];
    float_pow_each(value, inside.count, home->get_hairiness());
    float sum = 0.0f;
    for (int i = 0; i < inside.count; ++i) sum += value[i];
    for (int i = 0; i < inside.count; ++i) sampling.shares[inside.list[i]] = value[i] / sum;
}

bool CGrowing_Axon_Head::estimate_shares(rough_pow_lanes::Floats low, rough_pow_lanes::Floats high, float damping)
{
    // The rough shares times damping / 5. Without hairiness, above the rough powers' exponents,
    // where a power is not covered or where all powers are 0 (the exact shares are then 0/0, which
    // the exact attempt handles), only the exact shares will do (without hairiness they are cheap:
    // all the same).
    return rough_shares(low, high, home->get_hairiness(), damping / 5.0f, sampling.shares, sampling.damping);
}

void CGrowing_Axon_Head::settle_shares(const CGrowing_Grid &grid)
{
    float value[direction_count];
    sampling.damping = damping_factor(read_differences(grid, value));
    exact_shares(value);
    sampling.exact = true;
}

bool CGrowing_Axon_Head::grow_coordinate(CGrowing_Grid &grid, CGrowing_Axon_List *node, float share, float total,
                                         int x, int y, int z)
{
    // The direction of the neighbour (x, y, z); no other point can be grown onto.
    const int target = CGrowing_Grid::site(x, y, z);
    int d = 0;
    while (d < direction_count && target != site + steps[d]) ++d;
    EVOLVE_ASSERT(d < direction_count, "a head grows only onto a neighbouring point");
    if (d == direction_count) return false;
    // An occupied target costs nothing, not even a draw.
    return grid.free_at(target) && attempt(grid, node, share, damping_factor(total), d);
}

// t = share * n / 5 in double, times the damping factor (a factor of 1 leaves t exactly as it is).
static double chance(float share, int n, float damping)
{
    const double t = static_cast<double>(share) * n / 5.0;
    return static_cast<double>(damping) * t;
}

inline bool CGrowing_Axon_Head::attempt(CGrowing_Grid &grid, CGrowing_Axon_List *node, float share, float damping,
                                        int d)
{
    // The chance: the share, scaled by the room around the target (the growing head's own point
    // counts when free), damped when the total concentration around the head is weak.
    const int n = grid.count_free_neighbours(site + steps[d]);
    const double r = CDrand48_Lease::draw();
    if (!(chance(share, n, damping) > r)) return false;
    claim(grid, d);
    node->insert(new CGrowing_Axon_Head(*this, d));
    return true;
}

namespace {

// For each set of six directions, the number of set bits below each direction's: the place of a
// direction's attempt among the attempts on the set.
struct Places {
    std::uint8_t of[7];  // of[6]: the size of the set
};

constexpr std::array<Places, 64> make_places()
{
    std::array<Places, 64> places{};
    for (unsigned set = 0; set < 64; ++set)
        for (int d = 0; d <= 6; ++d) places[set].of[d] = static_cast<std::uint8_t>(std::popcount(set & ((1u << d) - 1)));
    return places;
}

constexpr std::array<Places, 64> attempt_places = make_places();

// Two doubles in vector lanes (SSE2 on x86-64, NEON on aarch64, plain code elsewhere), each lane
// rounding as its scalar form does; a comparison gives each lane all set or all clear.
using Doubles = double __attribute__((vector_size(16)));
using Lane_Mask = long long __attribute__((vector_size(16)));

// Bit 0 for lane 0 and bit 1 for lane 1 of a comparison's mask.
[[gnu::always_inline]] inline unsigned lane_bits(Lane_Mask mask)
{
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(mask)));
#else
    return static_cast<unsigned>((mask[0] & 1) | (mask[1] & 2));
#endif
}

}  // namespace

unsigned CGrowing_Axon_Head::attempts(CGrowing_Grid &grid)
{
    return attempts_drawing(grid, [](int count, double (&states)[direction_count]) {
        CDrand48_Lease::draw_states_up_to_six(count, states);
    });
}

unsigned CGrowing_Axon_Head::attempts(CGrowing_Grid &grid, CDrand48_Lease::Run &draws)
{
    return attempts_drawing(grid, [&draws](int count, double (&states)[direction_count]) {
        draws.draw_states_up_to_six(count, states);
    });
}

template <class Draw_States>
inline unsigned CGrowing_Axon_Head::attempts_drawing(CGrowing_Grid &grid, Draw_States draw_states)
{
    if (follow_index > 3) {
        still_growing = false;
        return 0;
    }

    // Every free in-grid neighbour gets its attempt, in direction order, whatever the others did;
    // an occupied one gets none and costs no draw. A spawn frees or fills no other direction's
    // target and changes no other target's count of free neighbours (the targets are not
    // neighbours of each other), so the targets, their counts and the draws are all known before
    // the first decision. The counts of targets outside the grid are read but never used.
    unsigned free_targets = 0;
    int n[direction_count];
    for (int d = 0; d < direction_count; ++d) {
        free_targets |= static_cast<unsigned>(grid.free_at(site + steps[d])) << d;
        n[d] = grid.count_free_neighbours(site + steps[d]);
    }
    double states[direction_count];
    draw_states(attempt_places[free_targets].of[direction_count], states);
    return decide(grid, free_targets, n, states);
}

unsigned CGrowing_Axon_Head::decide(const CGrowing_Grid &grid, unsigned free_targets, const int (&n)[direction_count],
                                    const double (&states)[direction_count])
{
    if (sampling.exact) return decide_exactly(free_targets, free_targets, n, states);

    // The estimate of the chance p = damping * share * n / 5 settles the draw r unless r lies within
    // the margin around it. The estimate is weight * n / sum, and r is set against it times the sum,
    // so that no division waits for the sum; r as its state, r 2^48, against the margin's bounds
    // times 2^48, which moves no rounding of either product. Every direction is decided, two at a
    // time in lanes, without a branch; those without an attempt are dropped after.
    const Places &place = attempt_places[free_targets];
    const Doubles sum = {static_cast<double>(sampling.damping), static_cast<double>(sampling.damping)};
    const Doubles below = {estimate_below, estimate_below}, above = {estimate_above, estimate_above};
    unsigned spawns = 0, unsettled = 0;
    for (int d = 0; d < direction_count; d += 2) {
        const Doubles state = {states[place.of[d]], states[place.of[d + 1]]};
        const Doubles estimate = Doubles{static_cast<double>(sampling.shares[d]), static_cast<double>(sampling.shares[d + 1])} *
                                 Doubles{static_cast<double>(n[d]), static_cast<double>(n[d + 1])};
        const Doubles scaled = state * sum;
        spawns |= lane_bits(scaled < estimate * below) << d;
        unsettled |= lane_bits(~(scaled > estimate * above)) << d;
    }
    spawns &= free_targets;
    unsettled &= free_targets & ~spawns;
    if (unsettled == 0) return spawns;

    // The first attempt the estimate cannot settle has the exact shares worked out, which decide it
    // and every later attempt (and the head's later turns).
    const unsigned later = ~0u << std::countr_zero(unsettled);
    settle_shares(grid);
    return (spawns & ~later) | decide_exactly(free_targets, free_targets & later, n, states);
}

unsigned CGrowing_Axon_Head::decide_exactly(unsigned free_targets, unsigned targets, const int (&n)[direction_count],
                                            const double (&states)[direction_count]) const
{
    // The chance: the share, scaled by the room around the target (the growing head's own point
    // counts when free), damped when the total concentration around the head is weak.
    const Places &place = attempt_places[free_targets];
    unsigned spawns = 0;
    for (unsigned rest = targets; rest != 0; rest &= rest - 1) {
        const int d = std::countr_zero(rest);
        const double r = states[place.of[d]] * 0x1p-48;
        spawns |= static_cast<unsigned>(chance(sampling.shares[d], n[d], sampling.damping) > r) << d;
    }
    return spawns;
}

void CGrowing_Axon_Head::claim(CGrowing_Grid &grid, int d) const
{
    const int target = site + steps[d];
    grid.occupy(target);
    // The child samples around its point in the next pass, most likely the same substance.
    grid.prefetch_neighbours(target, home->get_substance_from_substances_to_follow(follow_index));
}

CGrowing_Axon_Head::CGrowing_Axon_Head(const CGrowing_Axon_Head &parent, int d) : CGrowing_Axon_Head(parent)
{
    become_child(d);
}

void CGrowing_Axon_Head::become_child(int d)
{
    // A new head at the neighbour in direction d, one step further from home, following the same
    // target, growing, with nothing checked or sampled there yet.
    site += steps[d];
    ++distance_to_home;
    inactive_turns = 0;
    still_growing = true;
    failed_check = -1;
    prepare_again = false;
    sampling.follow_index = -1;
    // One step along the axis of d, down for even d and up for odd; the neighbours along the other
    // axes lie inside the grid as the parent's do.
    const int axis = d / 2;
    const int coordinate = position[axis] + 2 * (d & 1) - 1;
    position[axis] = static_cast<std::uint8_t>(coordinate);
    const unsigned along = (coordinate > 0) | (coordinate < CGrowing_Grid::extent - 1) << 1;
    inside_directions = static_cast<std::uint8_t>((inside_directions & ~(3u << 2 * axis)) | along << 2 * axis);
}
