// What the three sources of the world share: the angle constants (a quick sine and cosine for
// bounds, the walk of a sweep's float angles, the eye's test of a sample that certainly falls in a
// cell), the values of a grid cell, and the storage of the grids (the map read from its file, and
// the walls of the food grid made from it).
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace world_cells {

// Angle constants, all from pi taken as 3.1415926535.
constexpr double pi = 3.1415926535;
constexpr double degree = 0.017453292519444445;   // pi / 180, the step of a sense sweep
constexpr double pi_12 = 0.26179938779166667;     // 15 degrees
constexpr double pi_6 = 0.5235987755833333;       // 30 degrees, the eye's half cone
constexpr double pi_4 = 0.785398163375;           // 45 degrees, the whisker's half cone
constexpr double pi_2 = 1.57079632675;            // 90 degrees

// The sine and cosine of an angle a with |a| < 2000, within 1e-13 of libm's: for the eye's bounds
// on its cone, which are widened by a thousandth of a radian (never for a sample's cell, whose
// sines and cosines are libm's). a = k pi/2 + r with |r| <= pi/4: k pi/2 in two parts, the first of
// 31 bits so that k times it is exact, r's error below 1e-13 from the double's pi/2; then the
// series in r, whose terms left out are below 1e-17.
inline void rough_sin_cos(double a, double &sin_a, double &cos_a)
{
    constexpr double round_shift = 6755399441055744.0;  // 1.5 * 2^52: added and taken off again, rounds to an integer
    constexpr double two_over_pi = 0.63661977236758134308;
    constexpr double half_pi_high = 1.5707963267341256e+00;  // the top 31 bits of pi/2
    constexpr double half_pi_low = 6.0771005065061922e-11;   // the rest
    const double k = (a * two_over_pi + round_shift) - round_shift;
    const double r = (a - k * half_pi_high) - k * half_pi_low;
    const double r2 = r * r;
    const double s = r * (1 - r2 * (1.0 / 6) * (1 - r2 * (1.0 / 20) * (1 - r2 * (1.0 / 42) * (1 - r2 * (1.0 / 72) *
                     (1 - r2 * (1.0 / 110) * (1 - r2 * (1.0 / 156)))))));
    const double c = 1 - r2 * 0.5 * (1 - r2 * (1.0 / 12) * (1 - r2 * (1.0 / 30) * (1 - r2 * (1.0 / 56) *
                     (1 - r2 * (1.0 / 90) * (1 - r2 * (1.0 / 132) * (1 - r2 * (1.0 / 182)))))));
    switch (static_cast<long>(k) & 3) {
    case 0: sin_a = s, cos_a = c; break;
    case 1: sin_a = c, cos_a = -s; break;
    case 2: sin_a = -s, cos_a = -c; break;
    default: sin_a = -c, cos_a = s; break;
    }
}

// The float angles of a sweep, each float(a + degree) from the one before, the degree added in
// double. Within one binade of floats (the same sign and power of two), a + degree rounds to a +
// delta for one delta of that binade, as long as the result stays strictly inside the binade: a
// grid point plus the degree rounds like the degree alone on that grid, and the degree lies on no
// half step of any binade's grid (a test checks every float of the binades below 1024 it can step
// within). So after one step taken in full, each next angle is a + delta, one exact double
// addition, until one would leave the binade; then a step in full again. The angles come out
// exactly as step by step.
class CAngle_Walk {
public:
    explicit CAngle_Walk(float first) : a(first) {}

    // The current angle, a float's value.
    double angle() const { return a; }
    // The difference from the angle before it, exact as a double (an addition within a binade).
    double step() const { return step_; }

    void next()
    {
        const double following = a + delta;
        if (following < high) {
            a = following;
            return;
        }
        const double full = static_cast<float>(a + degree);
        step_ = full - a;
        // The binade of a ends at its next power of two above (positive a) or at the power of two
        // of its magnitude (negative a): the step stays inside when it ends below that.
        const double end = a > 0 ? binade_top(a) : -binade_top(-a) * 0.5;
        const bool inside = full < end;
        delta = inside ? step_ : 0.0;
        high = inside ? end : -std::numeric_limits<double>::infinity();
        a = full;
    }

private:
    // The power of two just above v > 0 (2^(e+1) for 2^e <= v < 2^(e+1)): v's exponent bits, one up.
    static double binade_top(double v)
    {
        constexpr std::uint64_t exponent_bits = 0x7ff0000000000000, one_up = std::uint64_t{1} << 52;
        return std::bit_cast<double>((std::bit_cast<std::uint64_t>(v) & exponent_bits) + one_up);
    }

    double a;
    double step_ = 0;
    double delta = 0;
    double high = -std::numeric_limits<double>::infinity();
};

// How far the eye's first look widens a food cell (in cells) and the cone (in radians) beyond the
// rounding of any sample point or sweep angle.
constexpr double cell_margin = 1e-6;
constexpr double cone_margin = 1e-3;

// Whether some sample of an eye sweep at distance d certainly falls in the cell of row r and
// column c, from the position (x, y). `edges` is the sum of the unit vectors (sin a, cos a) of the
// cone's two edges, each a cone_margin beyond the half cone, from rough_sin_cos. The sweep's float
// angles a_0 < ... < a_n-1 (of a direction below 1000: each step within 3.1e-5 of a degree, a_0
// within 3.1e-5 of direction - pi/6, the last within a step of direction + pi/6) hold
// every angle within sure_half_cone of the direction between two neighbours, so within half a step,
// sure_half_step, of a sweep angle. The point q at distance d towards the cell's centre, if its
// angle lies there, has a sample within the chord d sure_half_step of it, and when q lies that far
// (and a hair more, for the roundings of the sample) inside the cell, so does the sample.
inline bool sure_sample(double x, double y, int r, int c, int d, double edges_x, double edges_y)
{
    constexpr double sure_half_cone = 0.506;     // pi/6 - a degree - 2 * 3.1e-5, and some
    constexpr double sure_half_step = 0.00875;   // (a degree + 3.1e-5) / 2, and some
    // cos(angle from the direction) >= cos(sure_half_cone), with |edges| = 2 cos(pi/6 + cone_margin).
    static const double least_dot = 2 * std::cos(pi_6 + cone_margin) * std::cos(sure_half_cone);
    const double ux = c + 0.5 - x, uy = r + 0.5 - y;
    const double length = std::sqrt(ux * ux + uy * uy);
    if (!(ux * edges_x + uy * edges_y >= least_dot * length) || !(length > 0)) return false;
    const double qx = x + d * (ux / length), qy = y + d * (uy / length);
    const double inside = d * sure_half_step + cell_margin;
    return qx >= c + inside && qx <= c + 1 - inside && qy >= r + inside && qy <= r + 1 - inside;
}

// A grid cell as the world's interface gives it: a wall, food (the food grid only), or else free
// and empty (0).
constexpr int wall = -1;
constexpr int has_food = 1;

}  // namespace world_cells

// Bytes for a grid of cells, all 0 when made: mapped from the system in one piece. Pages are
// backed only once touched; with `huge_pages`, in huge pages where the system offers them, so that
// a map of many millions of cells, all of it written, costs few page faults. Null when memory runs
// out.
class CCell_Bytes {
public:
    CCell_Bytes() = default;
    explicit CCell_Bytes(std::size_t size, bool huge_pages = true);
    ~CCell_Bytes();
    CCell_Bytes(CCell_Bytes &&other) noexcept : bytes_(other.bytes_), size_(other.size_) { other.bytes_ = nullptr, other.size_ = 0; }
    CCell_Bytes &operator=(CCell_Bytes &&other) noexcept;
    CCell_Bytes(const CCell_Bytes &) = delete;
    CCell_Bytes &operator=(const CCell_Bytes &) = delete;

    unsigned char *data() const { return bytes_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return bytes_ != nullptr; }

private:
    unsigned char *bytes_ = nullptr;
    std::size_t size_ = 0;
};
