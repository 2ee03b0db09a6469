#include "lineage.h"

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

std::string child_rows(std::uint32_t generation, const CEvaluation_Stats &ranked, const CEvolution_Master &bred)
{
    std::string rows;
    const std::string origin = std::to_string(generation + 1);
    for (int i = 0; i < CEvolution_Master::population_size; ++i) {
        const CChild_Origin &o = bred.child_origin(i);
        rows += std::to_string(id_of(generation + 1, i)) + ",\"[" +
                std::to_string(id_of(generation, ranked.creature[o.parents[0]])) + ", " +
                std::to_string(id_of(generation, ranked.creature[o.parents[1]])) + "]\"," + origin + "," +
                std::to_string(o.crossover) + "," + std::to_string(o.mutations) + "\n";
    }
    return rows;
}

std::string champion_row(std::uint32_t generation, const CEvaluation_Stats &ranked, const CPopulation_Bits &evaluated)
{
    return std::to_string(generation) + "," + std::to_string(ranked.lifespan[0]) + "," +
           std::to_string(ranked.eaten[0]) + "," + std::to_string(ranked.crashed[0]) + "," +
           evaluated.line(ranked.creature[0]) + "\n";
}

}  // namespace lineage
