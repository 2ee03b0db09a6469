// The run's records of who came from whom and of the best of each generation: rows of the lineage
// file (a phylogeny in the ALife Data Standards' CSV form) and of the champions file.
//
// An individual's id is g * 100 + i, where g is the generation that evaluates it (its origin_time;
// the generation number of that generation's statistics row) and i its line in the state file that
// generation starts from, the file whose header says g - 1. The fresh population is thus 100 to
// 199, and the children bred in generation g, saved in the state file of generation g, are
// (g + 1) * 100 + child index.
#pragma once

#include <cstdint>
#include <string>

#include "model/design.h"

class CEvolution_Master;
class CPopulation_Bits;
struct CGeneration_Stats;

namespace lineage {

constexpr const char *header = "id,ancestor_list,origin_time,crossover,mutations\n";
constexpr const char *champions_header = "generation,lifespan,food_eaten,crashes,genome\n";

// The id of the individual on line `index` of the state file that generation `generation` evaluates.
inline std::uint64_t id_of(std::uint32_t generation, int index)
{
    return std::uint64_t{generation} * design::population_size + index;
}

// The largest id whose row may stand in the lineage file while "log" holds generation `saved`: the
// rows of the children saved in it, and the fresh population's once a generation has been saved.
inline std::uint64_t last_id_saved(std::uint32_t saved)
{
    constexpr int last = design::population_size - 1;
    return saved == 0 ? last : id_of(saved + 1, last);
}

// The 100 fresh individuals evaluated in generation `generation`, without ancestors.
std::string root_rows(std::uint32_t generation);

// The 100 children bred in generation `generation`: each with the ids of its two parents in the
// evaluated population (their rank positions mapped to their state-file lines), an elite copy with
// the id of its one parent.
std::string child_rows(std::uint32_t generation, const CGeneration_Stats &ranked, const CEvolution_Master &bred);

// The champions row of generation `generation`: the best-ranked genome's life, meals and crashes
// (each its mean over the trials, a whole number with one trial) and its genome, taken from the
// population it was evaluated in.
std::string champion_row(std::uint32_t generation, const CGeneration_Stats &ranked, const CPopulation_Bits &evaluated);

}  // namespace lineage
