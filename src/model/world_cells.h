// What the three sources of the world share: the angle constants (and a quick sine and cosine for
// bounds), the values of a grid cell, and the storage of the grids (the map read from its file, and
// the walls of the food grid made from it).
#pragma once

#include <cstddef>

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
