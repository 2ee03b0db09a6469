// A point of the 64 x 64 x 64 growth grid, and the fixed anchor points of the body cells.
#pragma once

#include "MyBitString.h"

class C3dpoint {
public:
    // Coordinates left undefined; for members that are assigned before they are read.
    C3dpoint() = default;
    C3dpoint(int x, int y, int z) : x_(x), y_(y), z_(z), is_set(true) {}
    // Decodes an 18-bit point field: x in bits 0-5, y in 6-11, z in 12-17, each LSB first.
    explicit C3dpoint(MyBitString field)
        : x_(field.value_at(0, 6)), y_(field.value_at(6, 6)), z_(field.value_at(12, 6)), is_set(true) {}

    int x() const { return x_; }
    int y() const { return y_; }
    int z() const { return z_; }

    bool operator==(const C3dpoint &o) const { return x_ == o.x_ && y_ == o.y_ && z_ == o.z_; }

private:
    int x_;
    int y_;
    int z_;
    // Whether a constructor gave the point its coordinates; kept as part of the point's layout,
    // though nothing reads it.
    [[maybe_unused]] bool is_set = false;
};

// Anchor of sensor cell i (0..3) and of wheel cell i (0..1). Any other index ends the process with
// exit status 1.
C3dpoint get_sensor_pos(int i);
C3dpoint get_wheel_pos(int i);
