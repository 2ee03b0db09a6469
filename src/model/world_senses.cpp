// The world's senses: the eyes' and whiskers' sweeps, with the food index and the walls' index (the
// sums of the blocked cells) that let them skip the samples that cannot change their result.
#include "world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/check.h"
#include "world_cells.h"

using namespace world_cells;

namespace {

constexpr int eye_range = 8;
constexpr int whisker_range = 4;
// A whisker's arc of at most this many angles is sampled angle by angle rather than boxed.
constexpr int short_arc = 6;

// The error of a rotated pair, times a distance of at most 8, plus the rounding of a coordinate
// below 2^20, stays far below certain_margin; sweeps from farther out go by libm alone.
constexpr double certain_margin = 1e-9;
constexpr double certain_range = 1 << 20;


// The rotation of a sine and cosine pair by the step between two float angles of a sweep, a small
// angle: its sine and cosine from their series (the terms left out are below 1e-17). A sweep's steps
// take only a few distinct values, so they are worked out again only when the step changes.
class CStep_Rotation {
public:
    void rotate(double step, double &sin_a, double &cos_a)
    {
        if (step != last_step) {
            const double s2 = step * step;
            sin_step = step * (1 - s2 * (1.0 / 6) * (1 - s2 * (1.0 / 20) * (1 - s2 * (1.0 / 42))));
            cos_step = 1 - s2 * 0.5 * (1 - s2 * (1.0 / 12) * (1 - s2 * (1.0 / 30) * (1 - s2 * (1.0 / 56))));
            last_step = step;
        }
        const double s = sin_a * cos_step + cos_a * sin_step;
        cos_a = cos_a * cos_step - sin_a * sin_step;
        sin_a = s;
    }

private:
    double last_step = 0, sin_step = 0, cos_step = 1;
};

// The angles of one sense sweep with their sines and cosines. The first angle's sine and cosine
// come from libm; each next pair is the previous one rotated by the exact step between the two
// float angles, which keeps it within about 1e-13 of libm's over a whole sweep. A sample needs only
// the truncation of y + d cos a and x + d sin a, and that comes out the same from either pair
// unless the value lies within certain_margin of an integer; there cell_of says so and the caller
// switches the angle to libm's exact pair. So the senses see exactly the cells the libm values give.
class CSweep_Angles {
public:
    // `origin` is the farthest coordinate a sample can start from.
    CSweep_Angles(float direction, double half_cone, double origin)
        : angle(static_cast<float>(direction - half_cone)), last(direction + half_cone),
          rotate(std::fabs(origin) < certain_range)
    {
        exact();
    }

    bool done() const { return !(angle <= last); }

    // Replaces the rotated pair by libm's for the current angle.
    void exact()
    {
        sin_a = std::sin(static_cast<double>(angle));
        cos_a = std::cos(static_cast<double>(angle));
        is_exact = true;
        rotations = 0;
    }

    void next()
    {
        const float following = static_cast<float>(angle + degree);
        const double step = static_cast<double>(following) - static_cast<double>(angle);
        angle = following;
        // A step far from a degree (huge angles) or a long run of rotations: back to libm.
        if (!rotate || !(std::fabs(step) < 0.05) || ++rotations > max_rotations) {
            exact();
            return;
        }
        rotation.rotate(step, sin_a, cos_a);
        is_exact = false;
    }

    float angle;
    double sin_a = 0, cos_a = 0;
    bool is_exact = true;

private:
    static constexpr int max_rotations = 256;
    double last;
    bool rotate;
    CStep_Rotation rotation;
    int rotations = 0;
};

// Directions whose sweeps go by a table: their float angles lie within 1e-4 of where they would
// lie in real numbers, so their steps are within that of a degree.
constexpr float table_direction_limit = 1000.0f;

// Every angle of one sweep of a direction below table_direction_limit from an origin below
// certain_range, with its pair as CSweep_Angles makes them: the first libm's, each next the previous
// one rotated. Such a sweep has 60 or 61 angles (eye) or 90 or 91 (whisker), and each pair's error
// stays as small. A sense that has its answer while the table is being made stops it there.
class CSweep_Table {
public:
    static constexpr int capacity = 96;

    // Only the first angle, with libm's pair.
    CSweep_Table(float direction, double half_cone) : last(direction + half_cone)
    {
        angle[0] = static_cast<float>(direction - half_cone);
        make_exact(0);
    }

    // The angles of the whole sweep, whatever has been made.
    int count() const
    {
        int n = 0;
        for (CAngle_Walk walk(angle[0]); walk.angle() <= last; walk.next()) ++n;
        return n;
    }

    // Makes every angle and pair after the first, telling visit(i) of each angle i, the first
    // included, once it is made; stops early when visit returns false. False when the angles would
    // not fit.
    template <class Visit>
    bool fill(Visit visit)
    {
        CStep_Rotation rotation;
        double s = sin_a[0], c = cos_a[0];
        size = 1;
        if (!visit(0)) return true;
        CAngle_Walk walk(angle[0]);
        for (walk.next(); walk.angle() <= last; walk.next()) {
            if (size == capacity) return false;
            rotation.rotate(walk.step(), s, c);
            const int i = size++;
            angle[i] = static_cast<float>(walk.angle());
            exact[i] = false;
            sin_a[i] = s, cos_a[i] = c;
            if (!visit(i)) return true;
        }
        return true;
    }

    // Replaces angle i's pair by libm's.
    void make_exact(int i)
    {
        sin_a[i] = std::sin(static_cast<double>(angle[i]));
        cos_a[i] = std::cos(static_cast<double>(angle[i]));
        exact[i] = true;
    }

    int size = 1;
    float angle[capacity];
    double sin_a[capacity], cos_a[capacity];
    bool exact[capacity];

private:
    double last;
};

// The cell coordinate trunc(v). False when v came from a rotated pair and lies so near an integer
// that libm's pair might truncate to the neighbour.
inline bool cell_of(double v, bool exact, int &cell)
{
    if (exact) {
        cell = static_cast<int>(v);
        return true;
    }
    // Truncation never decreases as v grows, so when both ends of the margin truncate alike, so
    // does every value between them, v and libm's value among them.
    cell = static_cast<int>(v - certain_margin);
    return static_cast<int>(v + certain_margin) == cell;
}

// Bounds on the sines and cosines over an arc of less than a half circle, from the pairs at its
// ends, (s0, c0) and (s1, c1), the angle growing from the first to the second: the ends' values, or
// 1 or -1 where the arc holds their angle (the sine's highest point, for one, is where the cosine
// turns from positive to negative). Widened by `slack`, they hold the values of every angle of the
// arc, and, times a distance, every sample coordinate with all its roundings.
struct Arc_Bounds {
    double sin_low, sin_high, cos_low, cos_high;

    Arc_Bounds(double s0, double c0, double s1, double c1, double slack)
    {
        sin_high = (c0 >= 0 && c1 <= 0 ? 1.0 : std::max(s0, s1)) + slack;
        sin_low = (c0 <= 0 && c1 >= 0 ? -1.0 : std::min(s0, s1)) - slack;
        cos_high = (s0 <= 0 && s1 >= 0 ? 1.0 : std::max(c0, c1)) + slack;
        cos_low = (s0 >= 0 && s1 <= 0 ? -1.0 : std::min(c0, c1)) - slack;
    }
};

// The bounds over a whole whisker sweep from its first angle a0 alone. The sweep ends by direction
// + pi/4, within 1e-4 of a0 + pi/2 (see table_direction_limit), where the sine and cosine are a0's
// cosine and minus its sine; widened by 1e-4 the bounds hold the angles past a0 + pi/2 too.
struct Quarter_Arc : Arc_Bounds {
    Quarter_Arc(double s0, double c0) : Arc_Bounds(s0, c0, c0, -s0, 1e-4) {}
};

// Bounds over the sweep's angles first .. last from the table's own pairs, which are within 1e-13
// of the sines and cosines of their angles, far inside the slack.
Arc_Bounds table_arc(const CSweep_Table &sweep, int first, int last)
{
    return Arc_Bounds(sweep.sin_a[first], sweep.cos_a[first], sweep.sin_a[last], sweep.cos_a[last], 1e-9);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Food index and clearance

void CWorld::mark_food(int row, int column, bool has)
{
    const int bit = 64 + column;
    std::uint64_t &word = food_bits[static_cast<std::size_t>(row) * food_words + (bit >> 6)];
    const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
    word = has ? word | mask : word & ~mask;
}

void CWorld::eat_food(int row, int column) { mark_food(row, column, false); }

// The cells along one axis that samples at distances up to eye_range can fall in, for sweep angles
// in [low, high] (under a radian wide), from the coordinate `origin`: f is cos for rows, and sin,
// that is cos shifted by `phase` = pi/2, for columns; f_low and f_high are its values at the ends.
// Narrows [cells[0], cells[1]] to them.
void CWorld::cone_cells(double origin, double low, double high, double f_low, double f_high, double phase, int *cells)
{
    // The extremes of f over [low, high]: at an end, or 1 and -1 where the interval holds one of
    // their angles.
    constexpr double two_pi = 2 * std::numbers::pi;  // geometry: libm's sine and cosine use the true pi
    const auto holds = [&](double angle) { return angle + two_pi * std::ceil((low - angle) / two_pi) <= high; };
    const double largest = holds(phase) ? 1.0 : std::max(f_low, f_high);
    const double smallest = holds(phase + std::numbers::pi) ? -1.0 : std::min(f_low, f_high);

    // Truncation is monotonic, so the cells lie between those of the extreme samples, widened by a
    // hair beyond any rounding of a sample.
    const double reach_low = origin + eye_range * std::min(smallest, 0.0) - cell_margin;
    const double reach_high = origin + eye_range * std::max(largest, 0.0) + cell_margin;
    cells[0] = std::max(cells[0], static_cast<int>(reach_low));
    cells[1] = std::min(cells[1], static_cast<int>(reach_high));
}

unsigned CWorld::eye_distances(float x, float y, float direction, bool &seen) const
{
    const unsigned none = 0;
    seen = false;
    const int row = static_cast<int>(y);
    const int column = static_cast<int>(x);
    if (column < -food_window || column >= width + food_window) return none;

    // The cone's edges, widened far beyond any rounding of the sweep angles; for huge directions,
    // whose float angles are coarse, only the distances count.
    const bool cone = std::fabs(direction) < table_direction_limit;
    const double low = direction - pi_6 - cone_margin;
    const double high = direction + pi_6 + cone_margin;
    double low_x = 0, low_y = 0, high_x = 0, high_y = 0;
    if (cone) {
        rough_sin_cos(low, low_x, low_y);
        rough_sin_cos(high, high_x, high_y);
    }

    // The rows and columns the cone's samples can fall in, within the window around the position.
    int rows[2] = {row - food_window, row + food_window};
    int columns[2] = {column - food_window, column + food_window};
    if (cone) {
        cone_cells(y, low, high, low_y, high_y, 0.0, rows);
        cone_cells(x, low, high, low_x, high_x, std::numbers::pi / 2, columns);
    }

    // Every food cell in those rows and columns, bit by bit.
    const int start = 64 + column - food_window;
    const std::size_t word = static_cast<std::size_t>(start >> 6);
    const int shift = start & 63;
    constexpr std::uint64_t all_columns = (std::uint64_t{1} << (2 * food_window + 1)) - 1;
    const int first_bit = std::max(columns[0] - (column - food_window), 0);
    const int last_bit = std::min(columns[1] - (column - food_window), 2 * food_window);
    if (first_bit > last_bit) return none;
    const std::uint64_t window = all_columns >> (2 * food_window - last_bit) & ~((std::uint64_t{1} << first_bit) - 1);
    unsigned distances = none;
    for (int r = std::max({0, row - food_window, rows[0]}); r <= std::min({height - 1, row + food_window, rows[1]}); ++r) {
        const std::uint64_t *bits = &food_bits[static_cast<std::size_t>(r) * food_words + word];
        std::uint64_t w = bits[0] >> shift;
        if (shift != 0) w |= bits[1] << (64 - shift);
        for (w &= window; w != 0; w &= w - 1) {
            const int c = column - food_window + std::countr_zero(w);

            // The points whose truncation gives this cell (row and column 0 reach back to -1),
            // widened, relative to the position.
            const double x0 = (c == 0 ? -1.0 : c) - x - cell_margin, x1 = c + 1.0 - x + cell_margin;
            const double y0 = (r == 0 ? -1.0 : r) - y - cell_margin, y1 = r + 1.0 - y + cell_margin;

            // A sample at distance d lies at distance d from the position, so only the distances
            // from the cell's nearest point to its farthest reach it.
            const double dx = std::max({x0, -x1, 0.0});
            const double dy = std::max({y0, -y1, 0.0});
            const int reach = std::max(1, static_cast<int>(std::ceil(std::sqrt(dx * dx + dy * dy))));
            const double fx = std::max(-x0, x1), fy = std::max(-y0, y1);
            const int far = std::min(eye_range, static_cast<int>(std::sqrt(fx * fx + fy * fy)));
            if (reach > far) continue;
            const unsigned cell_distances = (2u << far) - (1u << reach);
            // A cell at the nearest distance so far, not yet settled, or nearer, may settle it.
            const unsigned nearest = distances != 0 ? distances & -distances : ~0u;
            const unsigned own = 1u << reach;
            const bool may_settle = cone && own <= nearest && !(seen && own == nearest);
            if ((cell_distances & ~distances) == 0 && !may_settle) continue;

            // The direction (sin a, cos a) of angle a turns clockwise as a grows: a point lies in
            // the cone when it is not left of the low edge and not right of the high edge. A cell
            // all of whose corners lie beyond one edge is out of the cone.
            if (cone) {
                const auto beyond_low = [&](double px, double py) { return low_x * py - low_y * px > 0; };
                const auto beyond_high = [&](double px, double py) { return px * high_y - py * high_x > 0; };
                if (beyond_low(x0, y0) && beyond_low(x0, y1) && beyond_low(x1, y0) && beyond_low(x1, y1)) continue;
                if (beyond_high(x0, y0) && beyond_high(x0, y1) && beyond_high(x1, y0) && beyond_high(x1, y1))
                    continue;
            }
            if (own < nearest) seen = false;
            distances |= cell_distances;
            if (may_settle && !seen) seen = sure_sample(x, y, r, c, reach, low_x + high_x, low_y + high_y);
        }
    }
    return distances;
}

void CWorld::index_walls()
{
    const int rows = height + 2 * margin;
    tiles_across = (stride + tile_side - 1) / tile_side;
    const std::size_t tiles = static_cast<std::size_t>(tiles_across) * ((rows + tile_side - 1) / tile_side);
    if (tile_sums.size() != tiles * tile_size) {
        tile_sums = CCell_Bytes(tiles * tile_size, false);
        if (!tile_sums) throw std::bad_alloc();
    }
    this->tiles.assign(tiles, nullptr);
    walls_stale = false;
}

const unsigned char *CWorld::work_out_tile(std::size_t index, int tr, int tc) const
{
    unsigned char *sums = tile_sums.data() + index * tile_size;
    // Sums row by row, each the one above plus the row's own running sum; modulo 256 throughout,
    // by unsigned char arithmetic. Cells past the framed grid are never in a box: 0.
    constexpr int sums_stride = tile_side + 1;
    const int rows = height + 2 * margin;
    const int first_row = tr * tile_side, first_column = tc * tile_side;
    const int columns = std::min(tile_side, stride - first_column);
    for (int i = 0; i < tile_side; ++i) {
        const unsigned char *above = sums + i * sums_stride;
        unsigned char *row = sums + (i + 1) * sums_stride;
        const int n = first_row + i < rows ? columns : 0;
        unsigned char run = 0;
        for (int j = 0; j < tile_side; ++j) {
            const bool blocked = j < n && wall_at(first_row + i - margin, first_column + j - margin);
            run = static_cast<unsigned char>(run + (blocked ? 1 : 0));
            row[j + 1] = static_cast<unsigned char>(above[j + 1] + run);
        }
    }
    tiles[index] = sums;
    return sums;
}

int CWorld::clearance_at(int x, int y) const
{
    // The whole reach first, the most common in open ground; the frame counts as blocked, so a box
    // that reaches past the map is never clear.
    if (blocked_in(y - whisker_range, y + whisker_range, x - whisker_range, x + whisker_range) == 0) return whisker_range;
    int reach = 0;
    while (reach + 1 < whisker_range && blocked_in(y - reach - 1, y + reach + 1, x - reach - 1, x + reach + 1) == 0)
        ++reach;
    return reach;
}

int CWorld::blocked_in(int r0, int r1, int c0, int c1) const
{
    // The box in framed coordinates, which are never negative; the count from four sums of its
    // tile, or, for a box across the tiles' borders, of each part's tile.
    constexpr int sums_stride = tile_side + 1;
    constexpr unsigned shift = std::countr_zero(static_cast<unsigned>(tile_side));
    const auto u0 = static_cast<unsigned>(r0 + margin), u1 = static_cast<unsigned>(r1 + margin);
    const auto v0 = static_cast<unsigned>(c0 + margin), v1 = static_cast<unsigned>(c1 + margin);
    const auto part = [&](unsigned tr, unsigned tc, unsigned top, unsigned bottom, unsigned left, unsigned right) {
        const unsigned char *sums = tile(static_cast<int>(tr), static_cast<int>(tc));
        const unsigned char *low = sums + top * sums_stride, *high = sums + (bottom + 1) * sums_stride;
        return static_cast<unsigned char>(high[right + 1] - high[left] - low[right + 1] + low[left]);
    };
    const unsigned tr0 = u0 >> shift, tr1 = u1 >> shift, tc0 = v0 >> shift, tc1 = v1 >> shift;
    constexpr unsigned within = tile_side - 1;
    if (tr0 == tr1 && tc0 == tc1) return part(tr0, tc0, u0 & within, u1 & within, v0 & within, v1 & within);
    int count = 0;
    for (unsigned tr = tr0; tr <= tr1; ++tr) {
        const unsigned top = tr == tr0 ? u0 & within : 0, bottom = tr == tr1 ? u1 & within : within;
        for (unsigned tc = tc0; tc <= tc1; ++tc)
            count += part(tr, tc, top, bottom, tc == tc0 ? v0 & within : 0, tc == tc1 ? v1 & within : within);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Senses
//
// A sense sweeps a float angle from direction - half cone in steps of one degree, rounding to
// single precision after each step, and samples (x + d sin a, y + d cos a) at whole distances d;
// the sample's cell is each coordinate truncated toward zero, the row tested first. The angles are
// the same at every distance, so each angle's sine and cosine are taken once and serve all its
// distances.

float CWorld::eye(float x, float y, float direction)
{
    EVOLVE_ASSERT(food_grid, "the eye looks at a food grid that does not exist");
    // Only the distances at which some food cell within reach of the cone lies can see food.
    // (Positions too far out for an int cell sample every distance.)
    unsigned distances = ((2u << eye_range) - 1) & ~1u;
    if (std::fabs(x) < 1e9f && std::fabs(y) < 1e9f) {
        bool seen = false;
        distances = eye_distances(x, y, direction, seen);
        if (distances == 0) return 0.0f;
        if (seen) return static_cast<float>(eye_range + 1 - std::countr_zero(distances)) / static_cast<float>(eye_range);
    }
    const bool by_table = std::fabs(direction) < table_direction_limit && std::fabs(x) < certain_range &&
                          std::fabs(y) < certain_range;
    const int nearest = by_table ? eye_by_table(x, y, direction, distances) : eye_sweep(x, y, direction, distances);
    if (nearest > eye_range) return 0.0f;
    return static_cast<float>(eye_range + 1 - nearest) / static_cast<float>(eye_range);
}

int CWorld::eye_sweep(float x, float y, float direction, unsigned distances) const
{
    // The nearest distance at which some sample found food, eye_range + 1 while none has. Only
    // distances nearer than the best so far can change the result, so going angle by angle gives
    // what going distance by distance and stopping at the first that sees food gives; once food is
    // found at the nearest distance it could be the remaining angles cannot change it.
    const int first = std::countr_zero(distances);
    int nearest = eye_range + 1;
    for (CSweep_Angles a(direction, pi_6, std::max(std::fabs(x), std::fabs(y))); !a.done() && nearest > first; a.next()) {
        int found = eye_angle(x, y, a.sin_a, a.cos_a, a.is_exact, distances, nearest);
        if (found < 0) {
            a.exact();
            found = eye_angle(x, y, a.sin_a, a.cos_a, true, distances, nearest);
        }
        nearest = found;
    }
    return nearest;
}

int CWorld::eye_angle(float x, float y, double sin_a, double cos_a, bool exact, unsigned distances, int nearest) const
{
    for (unsigned rest = distances & ((1u << nearest) - 1); rest != 0; rest &= rest - 1) {
        const int d = std::countr_zero(rest);
        // Samples outside the map are ignored; walls do not hide food.
        int row, column;
        if (!cell_of(y + d * cos_a, exact, row)) return -1;
        if (row < 0 || row >= height) continue;
        if (!cell_of(x + d * sin_a, exact, column)) return -1;
        if (column < 0 || column >= width) continue;
        if (food_at(row, column)) return d;
    }
    return nearest;
}

int CWorld::eye_by_table(float x, float y, float direction, unsigned distances) const
{
    // Distance by distance, nearest first, as the eye is defined; a sample that a rotated pair
    // cannot settle takes libm's pair for its angle from then on.
    CSweep_Table sweep(direction, pi_6);
    const auto sees_food = [&](int i, int d) {
        int row, column;
        if (!cell_of(y + d * sweep.cos_a[i], sweep.exact[i], row)) {
            sweep.make_exact(i);
            row = static_cast<int>(y + d * sweep.cos_a[i]);
        }
        if (row < 0 || row >= height) return false;
        if (!cell_of(x + d * sweep.sin_a[i], sweep.exact[i], column)) {
            sweep.make_exact(i);
            column = static_cast<int>(x + d * sweep.sin_a[i]);
        }
        if (column < 0 || column >= width) return false;
        return food_at(row, column);
    };

    // The nearest distance samples the angles as the table is made.
    const int nearest = std::countr_zero(distances);
    bool seen = false;
    if (!sweep.fill([&](int i) { return !(seen = sees_food(i, nearest)); })) return eye_sweep(x, y, direction, distances);
    if (seen) return nearest;
    for (unsigned rest = distances & (distances - 1); rest != 0; rest &= rest - 1) {
        const int d = std::countr_zero(rest);
        for (int i = 0; i < sweep.size; ++i)
            if (sees_food(i, d)) return d;
    }
    return eye_range + 1;
}

float CWorld::whisker(int x, int y, float direction)
{
    EVOLVE_ASSERT(food_grid, "the whisker feels a food grid that does not exist");
    // Every sample on a wall or outside the map counts, all four distances always. A sample at
    // distance d falls within d rows and columns of the whisker's cell, so none nearer than the
    // cell's clearance can count; with a clearance of 4 none can.
    if (walls_stale) index_walls();
    const bool on_map = x >= 0 && x < width && y >= 0 && y < height;
    const int clear = on_map ? clearance_at(x, y) : 0;
    if (clear == whisker_range) return 1.0f;
    const int count = on_map && std::fabs(direction) < table_direction_limit ? whisker_by_boxes(x, y, direction, clear + 1)
                                                                         : whisker_sweep(x, y, direction, clear + 1);
    return static_cast<float>(1.0 / count);
}

int CWorld::whisker_sweep(int x, int y, float direction, int first_distance) const
{
    int count = 1;
    for (CSweep_Angles a(direction, pi_4, std::max(std::abs(x), std::abs(y))); !a.done(); a.next()) {
        int hits = whisker_angle(x, y, a.sin_a, a.cos_a, a.is_exact, first_distance);
        if (hits < 0) {
            a.exact();
            hits = whisker_angle(x, y, a.sin_a, a.cos_a, true, first_distance);
        }
        count += hits;
    }
    return count;
}

int CWorld::whisker_angle(int x, int y, double sin_a, double cos_a, bool exact, int first_distance) const
{
    int hits = 0;
    for (int d = first_distance; d <= whisker_range; ++d) {
        int row, column;
        if (!cell_of(y + d * cos_a, exact, row)) return -1;
        if (row < 0 || row >= height) {
            ++hits;
            continue;
        }
        if (!cell_of(x + d * sin_a, exact, column)) return -1;
        if (column < 0 || column >= width || wall_at(row, column)) ++hits;
    }
    return hits;
}

int CWorld::whisker_by_boxes(int x, int y, float direction, int first_distance) const
{
    CSweep_Table sweep(direction, pi_4);
    const Quarter_Arc arc(sweep.sin_a[0], sweep.cos_a[0]);

    // The box that the samples of an arc at distance d fall in, and its blocked cells: with none
    // no sample counts, with only blocked cells every sample does.
    enum class Box { empty, full, mixed };
    const auto box_of = [&](const Arc_Bounds &bounds, int d) {
        const int r0 = static_cast<int>(y + d * bounds.cos_low), r1 = static_cast<int>(y + d * bounds.cos_high);
        const int c0 = static_cast<int>(x + d * bounds.sin_low), c1 = static_cast<int>(x + d * bounds.sin_high);
        const int count = blocked_in(r0, r1, c0, c1);
        return count == 0 ? Box::empty : count == (r1 - r0 + 1) * (c1 - c0 + 1) ? Box::full : Box::mixed;
    };

    // Each distance by the box of the whole sweep; the mixed ones are looked at more closely.
    int full = 0;
    unsigned mixed = 0;
    for (int d = first_distance; d <= whisker_range; ++d) {
        const Box box = box_of(arc, d);
        if (box == Box::full)
            ++full;
        else if (box == Box::mixed)
            mixed |= 1u << d;
    }
    if (full == 0 && mixed == 0) return 1;
    if (mixed == 0) return 1 + full * sweep.count();

    // The sweep's pairs; a sample that a rotated one cannot settle takes libm's pair for its angle.
    if (!sweep.fill([](int) { return true; })) return whisker_sweep(x, y, direction, first_distance);

    // The samples of angles first .. last - 1 at distance d that fall on blocked cells: by the
    // box of their arc, halved while it is mixed, and a short arc sample by sample.
    const auto blocked_samples = [&](const auto &self, int d, int first, int last) -> int {
        if (last - first > short_arc) {
            const Box box = box_of(table_arc(sweep, first, last - 1), d);
            if (box != Box::mixed) return box == Box::full ? last - first : 0;
            const int middle = (first + last) / 2;
            return self(self, d, first, middle) + self(self, d, middle, last);
        }
        int count = 0;
        for (int i = first; i < last; ++i) {
            int row, column;
            if (!cell_of(y + d * sweep.cos_a[i], sweep.exact[i], row) ||
                !cell_of(x + d * sweep.sin_a[i], sweep.exact[i], column)) {
                sweep.make_exact(i);
                row = static_cast<int>(y + d * sweep.cos_a[i]);
                column = static_cast<int>(x + d * sweep.sin_a[i]);
            }
            count += wall_at(row, column) ? 1 : 0;
        }
        return count;
    };
    int count = 1 + full * sweep.size;
    for (unsigned rest = mixed; rest != 0; rest &= rest - 1) {
        // The whole sweep's box is known to be mixed: its halves come first.
        const int d = std::countr_zero(rest);
        const int middle = sweep.size / 2;
        count += blocked_samples(blocked_samples, d, 0, middle) + blocked_samples(blocked_samples, d, middle, sweep.size);
    }
    return count;
}
