#include "recorder.h"

#include <stdexcept>

#include "model/development/growingaxonhead.h"
#include "model/development/growingaxonlist.h"

CEvaluation_Recorder::CEvaluation_Recorder(CWorld &world) : world(world)
{
    world.add_observer(this);
    CBrain::set_development_observer(this);
}

CEvaluation_Recorder::~CEvaluation_Recorder()
{
    world.remove_observer(this);
    CBrain::set_development_observer(nullptr);
}

void CEvaluation_Recorder::food_scattered(const CWorld &w)
{
    // A new evaluation: the one before it is finished.
    if (recording) finish();
    recording = true;
    record = {};
    deaths = 0;

    // The map as text and the food cells, with an index from each cell to its food record.
    record.width = w.get_width();
    record.height = w.get_height();
    const auto columns = static_cast<std::size_t>(record.width);
    record.rows.assign(static_cast<std::size_t>(record.height), std::string(columns, '.'));
    food_at.assign(columns * static_cast<std::size_t>(record.height), -1);
    for (int r = 0; r < record.height; ++r) {
        for (int c = 0; c < record.width; ++c) {
            if (w.get_map_cell(r, c) == -1) record.rows[r][c] = 'X';
            if (w.get_food_cell(r, c) != 1) continue;
            food_at[static_cast<std::size_t>(r) * record.width + c] = static_cast<int>(record.food.size());
            record.food.push_back({r, c});
        }
    }
}

void CEvaluation_Recorder::placed(int index, const CCreature &creature)
{
    CCreature_Record &r = record.creatures[index];
    r.index = index;
    add_pose(r, creature);

    // The controller as developed, and the axon tips its development reported just before.
    for (int target = 0; target < CBrain::cell_count; ++target)
        for (int source = 0; source < CBrain::cell_count; ++source)
            r.weights[target][source] = creature.get_weight(target, source);
    for (int n = 0; n < CBrain::neuron_count; ++n) r.thresholds[n] = creature.get_threshold(n);
    r.axon_tips = std::move(pending_tips);
    pending_tips.clear();

    // The world has eaten any food on the start cell; it is gone from its grid but not from ours.
    const int row = static_cast<int>(creature.get_y());
    const int column = static_cast<int>(creature.get_x());
    const int f = food_at[static_cast<std::size_t>(row) * record.width + column];
    if (f >= 0 && record.food[f].eaten_by < 0 && world.get_food_cell(row, column) != 1) eat(index, creature, 0);
}

void CEvaluation_Recorder::stepped(int index, const CCreature &creature, const CStep_Outcome &outcome)
{
    CCreature_Record &r = record.creatures[index];
    add_pose(r, creature);
    const int step = static_cast<int>(r.energy.size()) - 1;
    r.lifespan = step;
    if (outcome.crashed) {
        r.crash_steps.push_back(step);
        ++record.crashes;
    }
    if (outcome.ate) eat(index, creature, step);
}

void CEvaluation_Recorder::died(int index)
{
    // The dead come in order of death; the ranking lists them the other way round.
    if (deaths >= CEvaluation_Record::size) throw std::logic_error("recorder: more deaths than creatures");
    record.ranking[CEvaluation_Record::size - 1 - deaths++] = index;
}

void CEvaluation_Recorder::grown(const CGrowing_Axon_List &list)
{
    // Every head still in the list is an axon tip.
    for (const CGrowing_Axon_List *node = list.get_next(); node != nullptr; node = node->get_next()) {
        const CGrowing_Axon_Head &head = *node->get_head();
        const C3dpoint &p = head.get_position();
        pending_tips.push_back({p.x(), p.y(), p.z(), head.get_home_number()});
    }
    record.axon_tips_seen += static_cast<long long>(pending_tips.size());
}

std::vector<CEvaluation_Record> CEvaluation_Recorder::take()
{
    if (!recording) throw std::logic_error("recorder: no evaluation was recorded");
    finish();
    recording = false;
    return std::move(finished);
}

void CEvaluation_Recorder::finish()
{
    if (deaths != CEvaluation_Record::size) throw std::logic_error("recorder: the evaluation has not ended");
    for (int rank = 0; rank < CEvaluation_Record::size; ++rank) {
        CCreature_Record &r = record.creatures[record.ranking[rank]];
        r.rank = rank;
        if (rank >= tip_ranks) r.axon_tips = {};
    }
    finished.push_back(std::move(record));
}

void CEvaluation_Recorder::add_pose(CCreature_Record &r, const CCreature &creature)
{
    r.x.push_back(creature.get_x());
    r.y.push_back(creature.get_y());
    r.heading.push_back(creature.get_direction());
    r.energy.push_back(creature.get_energy());
}

void CEvaluation_Recorder::eat(int index, const CCreature &creature, int step)
{
    const int row = static_cast<int>(creature.get_y());
    const int column = static_cast<int>(creature.get_x());
    // A meal where no food was scattered would throw here: the record would be out of step.
    const int at = food_at[static_cast<std::size_t>(row) * record.width + column];
    CFood_Record &f = record.food.at(static_cast<std::size_t>(at));
    f.eaten_step = step;
    f.eaten_by = index;
    record.creatures[index].meal_steps.push_back(step);
    ++record.food_eaten;
}
