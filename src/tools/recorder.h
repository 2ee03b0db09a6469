// Records the evaluations of a generation as they run, one record each (a generation of several
// trials makes several), for the replay report and its JSON: the map and the food as scattered,
// every creature's start, pose and energy after every step, its meals, crashes and death, its rank,
// its controller, and for the best few the axon tips its development left.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/brain.h"
#include "model/world.h"

// An axon tip left when development ended: a growth-grid point and the number of its home cell.
struct CAxon_Tip {
    int x = 0, y = 0, z = 0;
    int home = 0;
    bool operator==(const CAxon_Tip &) const = default;
};

// One creature's life. Step t is the creature's t-th step, taken in the evaluation's t-th pass;
// entry t of the pose and energy arrays is the state after step t, entry 0 the start.
struct CCreature_Record {
    int index = 0;     // creature and genome index in the evaluation
    int rank = 0;      // 0 for the creature that died last
    int lifespan = 0;  // steps lived; it died in step `lifespan`
    std::vector<float> x, y, heading;
    std::vector<int> energy;
    std::vector<int> crash_steps;  // the steps that ended in a crash, in order
    std::vector<int> meal_steps;   // the steps in which it ate, in order; 0 for food on its start cell
    float weights[CBrain::cell_count][CBrain::cell_count] = {};  // [target][source]
    float thresholds[CBrain::neuron_count] = {};
    std::vector<CAxon_Tip> axon_tips;  // kept for the best CEvaluation_Recorder::tip_ranks only
};

// A cell that held food when the food was scattered, and who ate it when.
struct CFood_Record {
    int row = 0, column = 0;
    int eaten_step = -1;  // the pass in which it was eaten, 0 for a start cell; -1: never eaten
    int eaten_by = -1;    // the creature that ate it
};

struct CEvaluation_Record {
    static constexpr int size = CEvaluation::size;

    int width = 0, height = 0;
    std::vector<std::string> rows;  // the map, 'X' for a wall and '.' for a free cell
    std::vector<CFood_Record> food;  // row by row
    std::array<CCreature_Record, size> creatures;  // by creature index
    std::array<int, size> ranking{};  // creature indices, the last to die first
    long long food_eaten = 0;
    long long crashes = 0;
    long long axon_tips_seen = 0;  // every creature's, not only the kept ones
};

// Watches the world's evaluations and every development while it exists, a record for each
// evaluation. It draws no random numbers, so the evaluation it watches is the one that runs without it.
class CEvaluation_Recorder final : public CEvaluation_Observer, public CDevelopment_Observer {
public:
    static constexpr int tip_ranks = 5;

    explicit CEvaluation_Recorder(CWorld &world);
    ~CEvaluation_Recorder() override;
    CEvaluation_Recorder(const CEvaluation_Recorder &) = delete;
    CEvaluation_Recorder &operator=(const CEvaluation_Recorder &) = delete;

    // The finished records, in the order of the evaluations: ranks set, axon tips kept for the best
    // only. Needs whole evaluations, at least one.
    std::vector<CEvaluation_Record> take();

    void food_scattered(const CWorld &world) override;
    void placed(int index, const CCreature &creature) override;
    void stepped(int index, const CCreature &creature, const CStep_Outcome &outcome) override;
    void died(int index) override;
    void grown(const CGrowing_Axon_List &list) override;

private:
    // The record under way, finished (ranks set, tips kept for the best only) and put with the others.
    void finish();
    void add_pose(CCreature_Record &r, const CCreature &creature);
    // Marks the food on the cell under the creature as eaten by it in `step`.
    void eat(int index, const CCreature &creature, int step);

    CWorld &world;
    std::vector<CEvaluation_Record> finished;
    bool recording = false;  // an evaluation is under way in `record`
    CEvaluation_Record record;
    std::vector<int> food_at;  // per map cell, row by row: its index in record.food, or -1
    std::vector<CAxon_Tip> pending_tips;  // of the creature being developed, until it is placed
    int deaths = 0;
};
