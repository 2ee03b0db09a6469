// A creature: a brain with a two-wheeled body, a position, a heading and a store of energy.
#pragma once

#include "brain.h"

class CCreature : public CBrain {
public:
    // The energy rules and the reading of the connections' signs come from `settings`.
    CCreature(MyBitString genome, float x, float y, float direction, const CSettings &settings = CSettings{});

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

    // Energy: start_energy at birth (200 by default); ageing costs step_cost a step (1), a crash
    // crash_cost (10), food gives food_energy (20); no bounds.
    void live_cycle() { energy -= step_cost; }
    void eat() { energy += food_energy; }
    void crash() { energy -= crash_cost; }
    bool alive() const { return energy > 0; }

private:
    int energy;
    int step_cost;
    int food_energy;
    int crash_cost;
    float x;
    float y;
    float direction;
};
