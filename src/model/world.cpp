// The world's evaluation of a generation: the food scattered, the creatures placed and developed,
// and the passes in which they live until the last has died.
#include "world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "base/check.h"
#include "base/drand48_lease.h"
#include "world_cells.h"

using namespace world_cells;

namespace {

// Tells every observer of an evaluation about one event. Observers must draw nothing, or a watched
// evaluation would not be the evaluation that runs unwatched; the checked build makes sure.
template <class Event>
void tell(const std::vector<CEvaluation_Observer *> &observers, Event &&event)
{
#ifdef EVOLVE_ASSERTS
    const std::uint64_t before = CDrand48_Lease::state();
#endif
    for (CEvaluation_Observer *o : observers) event(*o);
    EVOLVE_ASSERT(CDrand48_Lease::state() == before, "an observer of an evaluation drew a random number");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Food grid

void CWorld::make_food_grid()
{
    // The map's walls, whose index stays valid from one grid to the next, and no food.
    if (walls != map_words()) {
        changed_walls = CCell_Bytes();
        walls = map_words();
        walls_stale = true;
    }
    if (walls_stale) index_walls();
    food_words = (width + 63) / 64 + 3;
    food_bits.assign(static_cast<std::size_t>(height) * static_cast<std::size_t>(food_words), 0);
    food_grid = true;
}

void CWorld::set_food_cell(int row, int column, int value)
{
    // The first wall changed gives the grid walls of its own, apart from the map's.
    const bool is_wall = value == wall;
    if (is_wall != wall_at(row, column)) {
        if (!changed_walls) {
            changed_walls = CCell_Bytes(map.size());
            if (!changed_walls) throw std::bad_alloc();
            std::copy_n(map.data(), map.size(), changed_walls.data());
            walls = reinterpret_cast<const std::uint64_t *>(changed_walls.data());
        }
        const std::size_t i = bit_index(row, column, row_words);
        reinterpret_cast<std::uint64_t *>(changed_walls.data())[i >> 6] ^= std::uint64_t{1} << (i & 63);
        walls_stale = true;
    }
    mark_food(row, column, value == has_food);
}

long long CWorld::free_cells() const
{
    // The frame's bits after a row's last cell are set, so a row's free cells are its words' clear bits.
    long long count = 0;
    for (int r = 0; r < height; ++r) {
        const std::uint64_t *cells = map_words() + bit_index(r, 0, row_words) / 64;
        for (int k = 0; k + 1 < row_words; ++k) count += std::popcount(~cells[k]);
    }
    return count;
}

void CWorld::scatter_food()
{
    // One draw per free cell, row by row, each row from column 0 upward; walls draw nothing. The
    // draws come from a lease, their states taken many at a time, a word of 64 cells at a time:
    // those of its free cells, in order (the frame's bits after a row's last cell are walls).
    make_food_grid();
    {
        CDrand48_Lease lease;
        const std::uint64_t below = CDrand48_Lease::states_below(settings_.food_probability);
        std::uint64_t states[64];
        for (int r = 0; r < height; ++r) {
            const std::uint64_t *cells = walls + bit_index(r, 0, row_words) / 64;
            std::uint64_t *bits = &food_bits[static_cast<std::size_t>(r) * food_words + 1];
            for (int k = 0; k * 64 < width; ++k) {
                std::uint64_t free = ~cells[k];
                CDrand48_Lease::next_states(states, std::popcount(free));
                std::uint64_t food = 0;
                for (int i = 0; free != 0; free &= free - 1, ++i)
                    food |= static_cast<std::uint64_t>(states[i] < below) << std::countr_zero(free);
                bits[k] = food;
            }
        }
    }
    tell(observers, [&](CEvaluation_Observer &o) { o.food_scattered(*this); });
}

// ---------------------------------------------------------------------------------------------
// Evaluation

CEvaluation_Stats CWorld::evaluate(MyBitString **genomes)
{
    if (!evaluable()) return {};
    const CEvaluation_Stats stats = measure(genomes);
    put_in_rank_order(genomes, stats.creature);
    return stats;
}

CEvaluation_Stats CWorld::measure(MyBitString **genomes)
{
    if (!evaluable()) return {};

    scatter_food();
    CEvaluation_Stats stats;
    {
        CEvaluation run;
        place_creatures(genomes, run);
        while (!run.all_dead()) simulate_pass(run);
        stats = run.figures();
    }
    release_food_grid();
    return stats;
}

void CWorld::place_creatures(MyBitString **genomes, CEvaluation &run)
{
    for (int k = 0; k < CEvaluation::size; ++k) {
        bool ate = false;
        run.creatures[k] = place_creature(*genomes[k], ate);
        if (ate) {
            ++run.food_eaten;
            ++run.eaten[k];
        }
        tell(observers, [&](CEvaluation_Observer &o) { o.placed(k, *run.creatures[k]); });
    }
}

std::unique_ptr<CCreature> CWorld::place_creature(const MyBitString &genome, bool &ate)
{
    // A free start cell, column drawn first; the last column and the last row are never drawn.
    int row = 0;
    int column = 0;
    do {
        column = static_cast<int>(CDrand48_Lease::draw() * (width - 1));
        row = static_cast<int>(CDrand48_Lease::draw() * (height - 1));
    } while (wall_at(row, column));

    // A heading in [0, 2 pi), then the creature, whose brain develops (and draws) right here.
    const double u = CDrand48_Lease::draw();
    const auto direction = static_cast<float>((u + u) * pi);
    auto creature = std::make_unique<CCreature>(genome, static_cast<float>(column), static_cast<float>(row), direction,
                                                settings_);

    // Food on the start cell is eaten at once; a later creature on the same cell finds none.
    ate = food_at(row, column);
    if (ate) {
        creature->eat();
        eat_food(row, column);
    }
    return creature;
}

void CWorld::simulate_pass(CEvaluation &run)
{
    for (int i = 0; i < CEvaluation::size; ++i) {
        CCreature &creature = *run.creatures[i];
        if (!creature.alive()) continue;

        const CStep_Outcome outcome = step(creature);
        ++run.steps_lived[i];
        run.crashes += outcome.crashed ? 1 : 0;
        run.food_eaten += outcome.ate ? 1 : 0;
        run.crashed[i] += outcome.crashed ? 1 : 0;
        run.eaten[i] += outcome.ate ? 1 : 0;
        tell(observers, [&](CEvaluation_Observer &o) { o.stepped(i, creature, outcome); });

        if (!creature.alive()) {
            run.death_order[run.deaths++] = i;
            tell(observers, [&](CEvaluation_Observer &o) { o.died(i); });
        }
    }
}

CStep_Outcome CWorld::step(CCreature &creature)
{
    const float x0 = creature.get_x();
    const float y0 = creature.get_y();
    const float theta = creature.get_direction();

    // Senses: eyes at theta - 15 and + 15 degrees from the exact position, whiskers at theta - 45
    // and + 45 degrees from the position's cell. Each angle is reached by one rounded step from the
    // previous one.
    float senses[CBrain::sensor_count];
    float e = static_cast<float>(theta - pi_12 - pi_6);
    for (int j = 0; j < 2; ++j) {
        e = static_cast<float>(e + pi_6);
        senses[j] = eye(x0, y0, e);
    }
    float w = static_cast<float>(theta - pi_4 - pi_2);
    for (int j = 2; j < 4; ++j) {
        w = static_cast<float>(w + pi_2);
        senses[j] = whisker(static_cast<int>(x0), static_cast<int>(y0), w);
    }

    creature.move(senses);

    // Only the cell where the step ends counts: outside the map or on a wall is a crash.
    CStep_Outcome outcome;
    const float x1 = creature.get_x();
    const float y1 = creature.get_y();
    const int row = static_cast<int>(y1);
    const int column = static_cast<int>(x1);
    if (row < 0 || row >= height || column < 0 || column >= width || wall_at(row, column)) {
        // Back to where it was, but facing the heading after the move plus a random turn of
        // -45 .. 45 radians.
        const float theta1 = creature.get_direction();
        creature.crash();
        creature.set_x(x0);
        creature.set_y(y0);
        const double u = CDrand48_Lease::draw();
        creature.set_direction(static_cast<float>(theta1 + (u - 0.5) * 90));
        outcome.crashed = true;
    } else if (food_at(row, column)) {
        creature.eat();
        eat_food(row, column);
        outcome.ate = true;
    }
    creature.live_cycle();
    return outcome;
}

CEvaluation_Stats CEvaluation::rank(MyBitString **genomes) const
{
    const CEvaluation_Stats stats = figures();
    put_in_rank_order(genomes, stats.creature);
    return stats;
}

void put_in_rank_order(MyBitString **genomes, const int (&creature)[CEvaluation_Stats::creatures])
{
    // Copies first: the genome objects are both where the genomes come from and where they go.
    std::array<MyBitString, CEvaluation_Stats::creatures> evaluated;
    for (int k = 0; k < CEvaluation_Stats::creatures; ++k) evaluated[k] = *genomes[k];
    for (int v = 0; v < CEvaluation_Stats::creatures; ++v) *genomes[v] = evaluated[creature[v]];
}

CEvaluation_Stats CEvaluation::figures() const
{
    EVOLVE_ASSERT(all_dead(), "an evaluation is ranked before every creature has died");
    CEvaluation_Stats stats;
    for (int v = 0; v < size; ++v) {
        const int c = death_order[size - 1 - v];
        stats.lifespan[v] = steps_lived[c];
        stats.eaten[v] = eaten[c];
        stats.crashed[v] = crashed[c];
        stats.creature[v] = c;
        stats.steps += stats.lifespan[v];
    }
    stats.food_eaten = food_eaten;
    stats.crashes = crashes;
    return stats;
}

double CEvaluation_Stats::median_lifespan() const
{
    int sorted[creatures];
    std::copy(lifespan, lifespan + creatures, sorted);
    std::sort(sorted, sorted + creatures);
    return creatures % 2 ? sorted[creatures / 2] : (sorted[creatures / 2 - 1] + sorted[creatures / 2]) / 2.0;
}
