// The world's senses: the eyes' and whiskers' sweeps, with the food index and the walls' clearance
// that let them skip the samples that cannot change their result.
#include "world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "check.h"
#include "world_cells.h"

using namespace world_cells;

namespace {

constexpr int eye_range = 8;
constexpr int whisker_range = 4;

// The error of a rotated pair, times a distance of at most 8, plus the rounding of a coordinate
// below 2^20, stays far below certain_margin; sweeps from farther out go by libm alone.
constexpr double certain_margin = 1e-9;
constexpr double certain_range = 1 << 20;

// How far the eye's first look widens a food cell (in cells) and the cone (in radians) beyond the
// rounding of any sample point or sweep angle.
constexpr double cell_margin = 1e-6;
constexpr double cone_margin = 1e-3;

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
        // sin and cos of the small step from their series (the terms left out are below 1e-17);
        // a sweep's steps take only a few distinct values.
        if (step != last_step) {
            const double s2 = step * step;
            sin_step = step * (1 - s2 * (1.0 / 6) * (1 - s2 * (1.0 / 20) * (1 - s2 * (1.0 / 42))));
            cos_step = 1 - s2 * 0.5 * (1 - s2 * (1.0 / 12) * (1 - s2 * (1.0 / 30) * (1 - s2 * (1.0 / 56))));
            last_step = step;
        }
        const double s = sin_a * cos_step + cos_a * sin_step;
        cos_a = cos_a * cos_step - sin_a * sin_step;
        sin_a = s;
        is_exact = false;
    }

    float angle;
    double sin_a = 0, cos_a = 0;
    bool is_exact = true;

private:
    static constexpr int max_rotations = 256;
    double last;
    bool rotate;
    double last_step = 0, sin_step = 0, cos_step = 1;
    int rotations = 0;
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

void CWorld::eat_food(int row, int column)
{
    food[row][column] = 0;
    mark_food(row, column, false);
}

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

int CWorld::first_eye_distance(float x, float y, float direction) const
{
    const int none = eye_range + 1;
    const int row = static_cast<int>(y);
    const int column = static_cast<int>(x);
    if (column < -food_window || column >= width + food_window) return none;

    // The cone's edges, widened far beyond any rounding of the sweep angles; for huge directions,
    // whose float angles are coarse, only the distances count.
    const bool cone = std::fabs(direction) < 1000.0f;
    const double low = direction - pi_6 - cone_margin;
    const double high = direction + pi_6 + cone_margin;
    const double low_x = std::sin(low), low_y = std::cos(low);
    const double high_x = std::sin(high), high_y = std::cos(high);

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
    int first = none;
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

            // A sample at distance d lies at distance d from the position, so none nearer than the
            // cell's nearest point reaches it.
            const double dx = std::max({x0, -x1, 0.0});
            const double dy = std::max({y0, -y1, 0.0});
            const int reach = std::max(1, static_cast<int>(std::ceil(std::sqrt(dx * dx + dy * dy))));
            if (reach >= first) continue;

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
            first = reach;
        }
    }
    return first;
}

void CWorld::find_clearance()
{
    clearance.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    clearance_stale = false;
    for (int reach = 1; reach <= whisker_range; ++reach) mark_clearance(reach);
}

void CWorld::mark_clearance(int reach)
{
    if (width <= 2 * reach || height <= 2 * reach) return;

    // Row by row, in the order the cells lie in memory: a row's cell is clear along the row when the
    // 2 reach + 1 cells centred on it are free (free_run counts the free cells ending at a column);
    // column_run[c] counts the rows, ending at this one, whose cell in column c is clear along its
    // row. A cell clear to `reach` is clear to every smaller reach, so the passes, by growing reach,
    // leave the largest.
    const int span = 2 * reach;
    std::vector<int> column_run(static_cast<std::size_t>(width), 0);
    for (int r = 0; r < height; ++r) {
        const int *cells = food[r];
        int free_run = 0;
        for (int c = 0; c < width; ++c) {
            free_run = cells[c] == wall ? 0 : free_run + 1;
            if (c < span) continue;
            int &run = column_run[c - reach];
            run = free_run > span ? run + 1 : 0;
            if (r >= span && run > span)
                clearance[static_cast<std::size_t>(r - reach) * width + c - reach] = static_cast<unsigned char>(reach);
        }
    }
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
    EVOLVE_ASSERT(food != nullptr, "the eye looks at a food grid that does not exist");
    // The nearest distance at which some sample found food, eye_range + 1 while none has. Only
    // distances nearer than the best so far can change the result, so going angle by angle gives
    // what going distance by distance and stopping at the first that sees food gives; once food is
    // found at distance 1 the remaining angles cannot change it.
    int nearest = eye_range + 1;

    // No sample nearer than the nearest food cell the cone can reach can see food. (Positions too
    // far out for an int cell sample every distance.)
    int first = 1;
    if (std::fabs(x) < 1e9f && std::fabs(y) < 1e9f) {
        first = first_eye_distance(x, y, direction);
        if (first > eye_range) return 0.0f;
    }

    for (CSweep_Angles a(direction, pi_6, std::max(std::fabs(x), std::fabs(y))); !a.done() && nearest > first; a.next()) {
        int found = eye_angle(x, y, a.sin_a, a.cos_a, a.is_exact, first, nearest);
        if (found < 0) {
            a.exact();
            found = eye_angle(x, y, a.sin_a, a.cos_a, true, first, nearest);
        }
        nearest = found;
    }
    if (nearest > eye_range) return 0.0f;
    return static_cast<float>(eye_range + 1 - nearest) / static_cast<float>(eye_range);
}

int CWorld::eye_angle(float x, float y, double sin_a, double cos_a, bool exact, int first, int nearest) const
{
    for (int d = first; d < nearest; ++d) {
        // Samples outside the map are ignored; walls do not hide food.
        int row, column;
        if (!cell_of(y + d * cos_a, exact, row)) return -1;
        if (row < 0 || row >= height) continue;
        if (!cell_of(x + d * sin_a, exact, column)) return -1;
        if (column < 0 || column >= width) continue;
        if (food[row][column] == has_food) return d;
    }
    return nearest;
}

float CWorld::whisker(int x, int y, float direction)
{
    EVOLVE_ASSERT(food != nullptr, "the whisker feels a food grid that does not exist");
    // Every sample on a wall or outside the map counts, all four distances always. A sample at
    // distance d falls within d rows and columns of the whisker's cell, so none nearer than the
    // cell's clearance can count; with a clearance of 4 none can.
    if (clearance_stale) find_clearance();
    const bool on_map = x >= 0 && x < width && y >= 0 && y < height;
    const int clear = on_map ? clearance[static_cast<std::size_t>(y) * width + x] : 0;
    if (clear == whisker_range) return 1.0f;
    int count = 1;
    for (CSweep_Angles a(direction, pi_4, std::max(std::abs(x), std::abs(y))); !a.done(); a.next()) {
        int hits = whisker_angle(x, y, a.sin_a, a.cos_a, a.is_exact, clear + 1);
        if (hits < 0) {
            a.exact();
            hits = whisker_angle(x, y, a.sin_a, a.cos_a, true, clear + 1);
        }
        count += hits;
    }
    return static_cast<float>(1.0 / count);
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
        if (column < 0 || column >= width || food[row][column] == wall) ++hits;
    }
    return hits;
}
