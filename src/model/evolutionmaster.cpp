#include "evolutionmaster.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/drand48_lease.h"

CEvolution_Master::CEvolution_Master(const char *map_path)
{
    for (MyBitString *&g : genomes) g = new MyBitString(random_genome());
    world = new CWorld(map_path);
}

MyBitString CEvolution_Master::random_genome()
{
    char text[genome_length + 1];
    text[genome_length] = '\0';
    for (int j = 0; j < genome_length; ++j) text[j] = static_cast<char>('0' + static_cast<int>(2 * CDrand48_Lease::draw()));
    return atoMyBitString(text, '1');
}

CEvolution_Master::CEvolution_Master(FILE *state, const char *map_path)
{
    // Exactly 1514 characters per genome, then one character dropped; no search for line ends.
    // End of file stored as a character is neither '1' nor NUL, so missing bits read as clear.
    char text[genome_length + 1];
    text[genome_length] = '\0';
    for (MyBitString *&g : genomes) {
        for (int j = 0; j < genome_length; ++j) text[j] = static_cast<char>(std::getc(state));
        g = new MyBitString(atoMyBitString(text, '1'));
        std::getc(state);
    }
    world = new CWorld(map_path);
}

CEvolution_Master::~CEvolution_Master()
{
    for (MyBitString *g : genomes) delete g;
    delete world;
}

CEvaluation_Stats CEvolution_Master::make_turn()
{
    CEvaluation_Stats stats = calc_fitnesses();
    reproduce();
    return stats;
}

CEvaluation_Stats CEvolution_Master::calc_fitnesses() { return world->evaluate(genomes); }

void CEvolution_Master::set_settings(const CSettings &s)
{
    settings_ = s;
    world->set_settings(s);
}

float CEvolution_Master::rank_weight(int i, double power) { return static_cast<float>(std::pow(1.0 / ((i + 11) * 0.1), power)); }

void CEvolution_Master::cumulative_rank_weights(float cumulative[population_size], double power)
{
    // Weights in double rounded to float, their float sum, then float shares and running sums.
    float weight[population_size];
    float sum = 0.0f;
    for (int i = 0; i < population_size; ++i) {
        weight[i] = rank_weight(i, power);
        sum += weight[i];
    }
    float running = 0.0f;
    for (int i = 0; i < population_size; ++i) {
        running = (i == 0) ? weight[i] / sum : running + weight[i] / sum;
        cumulative[i] = running;
    }
}

bool CEvolution_Master::rank_weights_usable(double power)
{
    float sum = 0.0f;
    for (int i = 0; i < population_size; ++i) {
        const float weight = rank_weight(i, power);
        if (!std::isnormal(weight) || weight < 0.0f) return false;
        sum += weight;
    }
    return std::isnormal(sum);
}

void CEvolution_Master::reproduce()
{
    float cumulative[population_size];
    cumulative_rank_weights(cumulative, settings_.selection_power);

    // 50 pairs, two children each; no elitism. The draws come from a lease, stepped in line.
    MyBitString children[population_size];
    CDrand48_Lease lease;
    for (int k = 0; k < population_size / 2; ++k) {
        const int pa = select_one(cumulative);
        MyBitString a = *genomes[pa];
        const int pb = select_one(cumulative);
        MyBitString b = *genomes[pb];
        const int len = cross(a, b);
        const int flips_a = mutate(a);
        const int flips_b = mutate(b);
        children[2 * k] = a;
        children[2 * k + 1] = b;
        // Child 2k is A's genome after the exchange (B's prefix, A's rest), child 2k + 1 the other.
        origins[2 * k] = {{pa, pb}, len, flips_a};
        origins[2 * k + 1] = {{pb, pa}, len, flips_b};
    }
    for (int i = 0; i < population_size; ++i) *genomes[i] = children[i];
}

int CEvolution_Master::select_one(float *cumulative)
{
    for (;;) {
        const float r = static_cast<float>(CDrand48_Lease::draw());
        for (int i = 0; i < population_size; ++i)
            if (r <= cumulative[i]) return i;
    }
}

void CEvolution_Master::Crossover(BitString &a, BitString &b) { cross(a, b); }

int CEvolution_Master::cross(BitString &a, BitString &b)
{
    if (!(CDrand48_Lease::draw() < settings_.crossover_rate)) return 0;

    // Swap the prefixes; a length of 0 gives empty views, which change nothing.
    const int len = crossover_length(CDrand48_Lease::draw());
    BitString saved(a.at(0, len));
    a.at(0, len) = b.at(0, len);
    b.at(0, len) = saved;
    return len;
}

int CEvolution_Master::crossover_length(double r2)
{
    // A draw is k / 2^48 exactly; in double, r2 * 1514 can round up to a whole number, so work on k.
    const std::uint64_t k = static_cast<std::uint64_t>(std::ldexp(r2, 48));
    const std::uint64_t scaled = k * genome_length;
    if (scaled >= (std::uint64_t{1} << 48)) return static_cast<int>(scaled >> 48);
    return k > 0 ? 1 : 0;
}

void CEvolution_Master::BitFlip_Mutation(MyBitString &g) { mutate(g); }

// The run's rate: at exactly 0 the pass jumps over its draws, at any other rate it draws bit by bit.
int CEvolution_Master::mutate(MyBitString &g) { return mutate(g, settings_.mutation_rate); }

int CEvolution_Master::mutate(MyBitString &g, double probability)
{
    // Every draw lies in [0, 1), so none is below a probability of 0: the pass inverts nothing and
    // its 1514 draws come to one jump of the generator.
    if (probability == 0.0) {
        CDrand48_Lease::skip(genome_length);
        return 0;
    }
    return mutate_each_bit(g, probability);
}

int CEvolution_Master::mutate_each_bit(MyBitString &g, double probability)
{
    int flips = 0;
    for (int i = 0; i < genome_length; ++i)
        if (CDrand48_Lease::draw() < probability) {
            g.invert(i);
            ++flips;
        }
    return flips;
}

void CEvolution_Master::print_genomes(FILE *f)
{
    // Always 1514 characters: missing bits are written as '0', bits past 1513 are not written.
    char line[genome_length + 1];
    line[genome_length] = '\n';
    for (const MyBitString *g : genomes) {
        for (int j = 0; j < genome_length; ++j) line[j] = g->test(j) ? '1' : '0';
        std::fwrite(line, 1, sizeof line, f);
    }
}
