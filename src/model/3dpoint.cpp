#include "3dpoint.h"

#include <cstdlib>

C3dpoint get_sensor_pos(int i)
{
    // Eyes at the outer points of the sensor row, whiskers at the inner ones.
    static const int xs[4] = {5, 58, 20, 43};
    if (i < 0 || i > 3) std::exit(1);
    return C3dpoint(xs[i], 58, 58);
}

C3dpoint get_wheel_pos(int i)
{
    static const int xs[2] = {5, 58};
    if (i < 0 || i > 1) std::exit(1);
    return C3dpoint(xs[i], 5, 5);
}
