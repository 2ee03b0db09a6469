#include "evolutionmaster.h"

#include <algorithm>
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
    // Characters past the end of the file are neither '1' nor NUL, so missing bits read as clear.
    char text[genome_length + 1];
    text[genome_length] = '\0';
    for (MyBitString *&g : genomes) {
        const std::size_t read = std::fread(text, 1, genome_length, state);
        std::fill(text + read, text + genome_length, '0');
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

CGeneration_Stats CEvolution_Master::make_turn()
{
    CGeneration_Stats stats = calc_fitnesses();
    reproduce();
    return stats;
}

CGeneration_Stats CEvolution_Master::calc_fitnesses()
{
    // Each trial continues the generator where the one before left it. A world without a map
    // evaluates nothing and leaves the genomes as they are.
    if (!world->evaluable()) return {};
    std::vector<CEvaluation_Stats> trials(static_cast<std::size_t>(settings_.trials));
    for (CEvaluation_Stats &trial : trials) trial = world->measure(genomes);
    const CGeneration_Stats stats = CGeneration_Stats::ranked(trials);
    put_in_rank_order(genomes, stats.creature);
    return stats;
}

CGeneration_Stats CGeneration_Stats::ranked(const std::vector<CEvaluation_Stats> &trials)
{
    CGeneration_Stats totals;  // by creature index until ranked
    totals.trials = static_cast<int>(trials.size());
    for (const CEvaluation_Stats &trial : trials) {
        for (int v = 0; v < creatures; ++v) {
            const int c = trial.creature[v];
            totals.lifespan[c] += trial.lifespan[v];
            totals.eaten[c] += trial.eaten[v];
            totals.crashed[c] += trial.crashed[v];
        }
        totals.steps += trial.steps;
        totals.food_eaten += trial.food_eaten;
        totals.crashes += trial.crashes;
    }

    // The first trial's ranking, then a stable sort by total lifespan.
    int order[creatures];
    std::copy(trials.front().creature, trials.front().creature + creatures, order);
    std::stable_sort(order, order + creatures, [&](int a, int b) { return totals.lifespan[a] > totals.lifespan[b]; });

    CGeneration_Stats stats = totals;
    for (int v = 0; v < creatures; ++v) {
        const int c = order[v];
        stats.creature[v] = c;
        stats.lifespan[v] = totals.lifespan[c];
        stats.eaten[v] = totals.eaten[c];
        stats.crashed[v] = totals.crashed[c];
    }
    return stats;
}

double CGeneration_Stats::median_lifespan() const
{
    long long sorted[creatures];
    std::copy(lifespan, lifespan + creatures, sorted);
    std::sort(sorted, sorted + creatures);
    const long long middle = sorted[creatures / 2];
    return creatures % 2 ? static_cast<double>(middle) / trials
                         : static_cast<double>(sorted[creatures / 2 - 1] + middle) / (2.0 * trials);
}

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

    // The elite first: ranks 0 to elitism - 1 unchanged in places 0 to elitism - 1, drawing nothing.
    MyBitString children[population_size];
    const int elite = settings_.elitism;
    for (int i = 0; i < elite; ++i) {
        children[i] = *genomes[i];
        origins[i] = {{i, i}, 0, 0, true};
    }

    // Then pairs, two children each, in the places from `elite` on. When the places left are odd,
    // the last pair's second child is bred, with every draw of it, and dropped: each pair draws the
    // same whatever the elitism. The draws come from a lease, stepped in line.
    CDrand48_Lease lease;
    for (int place = elite; place < population_size; place += 2) {
        const int pa = select_one(cumulative);
        MyBitString a = *genomes[pa];
        const int pb = select_one(cumulative);
        MyBitString b = *genomes[pb];
        const int len = cross(a, b);
        const int flips_a = mutate(a);
        const int flips_b = mutate(b);
        // The first child is A's genome after the exchange (B's prefix, A's rest), the second the other.
        children[place] = a;
        origins[place] = {{pa, pb}, len, flips_a};
        if (place + 1 == population_size) break;
        children[place + 1] = b;
        origins[place + 1] = {{pb, pa}, len, flips_b};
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
        for (int j = 0; j < genome_length; j += 64) {
            const int width = std::min(64, genome_length - j);
            const std::uint64_t bits = g->bits_at(j, width);
            for (int k = 0; k < width; ++k) line[j + k] = static_cast<char>('0' + ((bits >> k) & 1));
        }
        std::fwrite(line, 1, sizeof line, f);
    }
}
