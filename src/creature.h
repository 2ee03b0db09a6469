// A creature: a brain with a two-wheeled body, a position, a heading and a store of energy.
#pragma once

#include "brain.h"

class CCreature : public CBrain {
public:
    CCreature(MyBitString genome, float x, float y, float direction);

    // One step: the brain turns the four sense values into wheel values, and the body moves.
    void move(float *senses);

    float get_x() const { return x; }
    float get_y() const { return y; }
    float get_direction() const { return direction; }
    int get_energy() const { return energy; }
    void set_x(float v) { x = v; }
    void set_y(float v) { y = v; }
    // Stores the heading brought into [0, 2 pi), as every move leaves it; construction keeps the
    // heading it is given as it is.
    void set_direction(float d);

    // Energy: 200 at birth; ageing costs 1 a step, a crash 10, food gives 20; no bounds.
    void live_cycle() { energy -= 1; }
    void eat() { energy += 20; }
    void crash() { energy -= 10; }
    bool alive() const { return energy > 0; }

private:
    int energy = 200;
    float x;
    float y;
    float direction;
};
