// What the three sources of the world share: the angle constants, the values of a grid cell, and
// the storage of the grids (the map read from its file, and the walls of the food grid made from it).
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
