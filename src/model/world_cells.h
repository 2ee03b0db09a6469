// What the three sources of the world share: the angle constants, the values of a grid cell, and
// the grids themselves (the map read from its file, and the food grid made from it).
#pragma once

namespace world_cells {

// Angle constants, all from pi taken as 3.1415926535.
constexpr double pi = 3.1415926535;
constexpr double degree = 0.017453292519444445;   // pi / 180, the step of a sense sweep
constexpr double pi_12 = 0.26179938779166667;     // 15 degrees
constexpr double pi_6 = 0.5235987755833333;       // 30 degrees, the eye's half cone
constexpr double pi_4 = 0.785398163375;           // 45 degrees, the whisker's half cone
constexpr double pi_2 = 1.57079632675;            // 90 degrees

// A grid cell: a wall, food (the food grid only), or else free and empty (0).
constexpr int wall = -1;
constexpr int has_food = 1;

// A grid of h rows of w cells, all 0: one block of cells and an array of row pointers into it.
// Null when memory runs out.
int **new_grid(int w, int h);
void free_grid(int **grid);

}  // namespace world_cells
