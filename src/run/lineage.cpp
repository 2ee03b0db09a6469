/*
 * Builds CSV rows as text and leaves the writing to the caller. Ids come from id_of, so a parent
 * named in a child's row matches the row written for that parent a generation earlier. The ranking
 * passed in has to be that of the population the children were bred from.
 */
#include "lineage.h"

#include <cstdio>

#include "diversity.h"
#include "model/evolutionmaster.h"

namespace lineage {

std::string root_rows(std::uint32_t generation)
{
    std::string rows;
    for (int i = 0; i < CEvolution_Master::population_size; ++i)
        rows += std::to_string(id_of(generation, i)) + ",\"[NONE]\"," + std::to_string(generation) + ",0,0\n";
    return rows;
}

std::string child_rows(std::uint32_t generation, const CGeneration_Stats &ranked, const CEvolution_Master &bred)
{
    std::string rows;
    const std::string origin = std::to_string(generation + 1);
    for (int i = 0; i < CEvolution_Master::population_size; ++i) {
        const CChild_Origin &o = bred.child_origin(i);
        const auto parent = [&](int k) { return std::to_string(id_of(generation, ranked.creature[o.parents[k]])); };
        rows += std::to_string(id_of(generation + 1, i)) + ",\"[" + parent(0) + (o.elite ? "" : ", " + parent(1)) +
                "]\"," + origin + "," + std::to_string(o.crossover) + "," + std::to_string(o.mutations) + "\n";
    }
    return rows;
}

namespace {

// A total over `trials` trials as its mean, written as the statistics write a life: a whole number
// as it is, and 15 significant digits otherwise.
std::string mean_text(long long total, int trials)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", static_cast<double>(total) / trials);
    return text;
}

}  // namespace

std::string champion_row(std::uint32_t generation, const CGeneration_Stats &ranked, const CPopulation_Bits &evaluated)
{
    return std::to_string(generation) + "," + mean_text(ranked.lifespan[0], ranked.trials) + "," +
           mean_text(ranked.eaten[0], ranked.trials) + "," + mean_text(ranked.crashed[0], ranked.trials) + "," +
           evaluated.line(ranked.creature[0]) + "\n";
}

}  // namespace lineage
