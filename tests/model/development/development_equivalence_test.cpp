// The fast forms of development against their plain forms, bit for bit: concentrations from the
// distance table and the per-substance sources, the shortcuts around pow, the damping factor, the
// weight rows from gathered tips, and whole developments against the literal reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "development_helpers.h"
#include "development_reference.h"
#include "model/brain.h"
#include "model/development/float_pow.h"
#include "model/development/growingaxonhead.h"
#include "model/development/growingaxonlist.h"
#include "model/development/growingcell.h"
#include "model/development/growinggrid.h"

using namespace development_test;
namespace ref = development_reference;

namespace {

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// Non-negative floats of every kind a sampled value can take: zero, subnormal, tiny, around one,
// large, and plain random ones.
std::vector<float> assorted_values(std::mt19937 &gen, int random_count)
{
    std::vector<float> v = {0.0f, std::numeric_limits<float>::denorm_min(), 1e-30f, 1e-7f, 0.5f, 1.0f, 2.0f, 21.7f};
    std::uniform_real_distribution<float> uniform(0.0f, 25.0f);
    std::uniform_real_distribution<double> exponent(-60.0, 5.0);
    for (int i = 0; i < random_count; ++i) {
        v.push_back(uniform(gen));
        v.push_back(static_cast<float>(std::exp2(exponent(gen))));
    }
    return v;
}

}  // namespace

// Random source tables, many sources sharing a substance or a point, asked at random points (each
// twice, the second time from the cache) in a random order across grids that reuse their storage.
TEST(FastForms, ConcentrationsMatchTheLiteralSum)
{
    std::mt19937 gen(2718);
    std::uniform_int_distribution<int> coordinate(0, 63), amount(0, 127), few_substances(0, 2), substance(0, 7);
    for (int g = 0; g < 12; ++g) {
        SCOPED_TRACE(g);
        CGrowing_Grid grid;
        ref::Grid literal;
        for (int i = 0; i < CGrowing_Grid::source_capacity; ++i) {
            const int s = g % 2 ? few_substances(gen) : substance(gen);
            const C3dpoint p = i % 5 == 4 ? C3dpoint(63, 0, 63) : C3dpoint(coordinate(gen), coordinate(gen), coordinate(gen));
            const auto a = static_cast<float>(amount(gen) / 127.0);
            grid.add_concentration(p, a, s);
            literal.sources.push_back({a, s, p.x(), p.y(), p.z()});
        }
        for (int q = 0; q < 4000; ++q) {
            const int x = coordinate(gen), y = coordinate(gen), z = q % 7 == 0 ? 63 : coordinate(gen);
            const int s = g % 2 ? few_substances(gen) : substance(gen);
            const float expected = literal.get(x, y, z, s);
            ASSERT_EQ(bits(grid.get_concentration(x, y, z, s)), bits(expected)) << x << "," << y << "," << z << " " << s;
            ASSERT_EQ(bits(grid.get_concentration(x, y, z, s)), bits(expected));
        }
        for (const ref::Source &src : literal.sources) {
            EXPECT_EQ(bits(grid.get_concentration(src.x, src.y, src.z, src.substance)),
                      bits(literal.get(src.x, src.y, src.z, src.substance)));
        }
    }
}

// A grid keeps the concentrations the previous grid left for every substance whose sources are the
// same, and only those: each grid of a sequence changes the previous one's table a little (an
// amount, a point, the order of two sources of a substance, a source moved to another substance,
// nothing at all), and every concentration asked for, cached or not, is the literal sum.
TEST(FastForms, ConcentrationsKeptFromThePreviousGridMatchTheLiteralSum)
{
    std::mt19937 gen(1618);
    std::uniform_int_distribution<int> coordinate(0, 63), amount(0, 127), substance(0, 7),
        slot(0, CGrowing_Grid::source_capacity - 1), change(0, 4);
    std::vector<ref::Source> table;
    for (int i = 0; i < CGrowing_Grid::source_capacity; ++i)
        table.push_back({static_cast<float>(amount(gen) / 127.0), i % 3, coordinate(gen), coordinate(gen), coordinate(gen)});
    for (int g = 0; g < 40; ++g) {
        SCOPED_TRACE(g);
        ref::Source &one = table[slot(gen)];
        switch (g == 0 ? 4 : change(gen)) {
        case 0: one.amount = static_cast<float>(amount(gen) / 127.0); break;
        case 1: one.z = coordinate(gen); break;
        case 2: std::swap(table[slot(gen)], one); break;
        case 3: one.substance = substance(gen); break;
        default: break;
        }
        CGrowing_Grid grid;
        ref::Grid literal;
        for (const ref::Source &src : table) grid.add_concentration(C3dpoint(src.x, src.y, src.z), src.amount, src.substance);
        literal.sources = table;
        // Points near the same few places each time, so that most were asked for before.
        for (int q = 0; q < 600; ++q) {
            const int x = coordinate(gen) / 8, y = coordinate(gen) / 8 + 20, z = coordinate(gen);
            const int s = substance(gen) % 4;
            ASSERT_EQ(bits(grid.get_concentration(x, y, z, s)), bits(literal.get(x, y, z, s)))
                << x << "," << y << "," << z << " " << s;
        }
    }
}

// The six neighbours learned in one walk over the sources, against the literal sum: points at the
// grid's faces and edges (some neighbours outside), next to sources (a neighbour on a source), with
// some neighbours already known and every subset of directions asked for.
TEST(FastForms, NeighboursLearnedTogetherMatchTheLiteralSum)
{
    std::mt19937 gen(1618);
    std::uniform_int_distribution<int> coordinate(0, 63), amount(0, 127), substance(0, 7), coin(0, 3), subset(0, 63);
    const int offsets[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int g = 0; g < 12; ++g) {
        SCOPED_TRACE(g);
        CGrowing_Grid grid;
        ref::Grid literal;
        for (int i = 0; i < CGrowing_Grid::source_capacity; ++i) {
            const int s = g % 3 ? substance(gen) % 2 : substance(gen);
            const C3dpoint p(coordinate(gen), coordinate(gen), coordinate(gen));
            const auto a = static_cast<float>(amount(gen) / 127.0);
            grid.add_concentration(p, a, s);
            literal.sources.push_back({a, s, p.x(), p.y(), p.z()});
        }
        for (int q = 0; q < 3000; ++q) {
            int x = coordinate(gen), y = coordinate(gen), z = coordinate(gen);
            if (coin(gen) == 0) {
                const ref::Source &src = literal.sources[static_cast<std::size_t>(q) % literal.sources.size()];
                x = std::clamp(src.x + coin(gen) % 3 - 1, 0, 63), y = std::clamp(src.y + coin(gen) % 3 - 1, 0, 63);
                z = std::clamp(src.z + coin(gen) % 3 - 1, 0, 63);
            }
            if (coin(gen) == 0) x = coin(gen) % 2 ? 0 : 63;
            if (coin(gen) == 0) z = coin(gen) % 2 ? 0 : 63;
            const int s = g % 3 ? substance(gen) % 2 : substance(gen);
            unsigned inside = 0;
            for (int d = 0; d < 6; ++d) {
                const int nx = x + offsets[d][0], ny = y + offsets[d][1], nz = z + offsets[d][2];
                if (nx >= 0 && nx < 64 && ny >= 0 && ny < 64 && nz >= 0 && nz < 64) inside |= 1u << d;
            }
            const unsigned asked = inside & static_cast<unsigned>(subset(gen));
            if (coin(gen) == 0 && (asked & 1u)) grid.get_concentration(x - 1, y, z, s);
            const int site = CGrowing_Grid::site(x, y, z);
            grid.know_neighbours(site, C3dpoint(x, y, z), s, asked);
            for (int d = 0; d < 6; ++d) {
                if (!(asked >> d & 1u)) continue;
                const int nx = x + offsets[d][0], ny = y + offsets[d][1], nz = z + offsets[d][2];
                ASSERT_EQ(bits(grid.known_concentration(CGrowing_Grid::site(nx, ny, nz), s)),
                          bits(literal.get(nx, ny, nz, s)))
                    << nx << "," << ny << "," << nz << " " << s;
                ASSERT_EQ(bits(grid.get_concentration(nx, ny, nz, s)), bits(literal.get(nx, ny, nz, s)));
            }
        }
    }
}

// The six neighbours learned in one walk, where the walk is most easily wrong: several sources of
// one substance on one point (whose contributions must be added one by one, in table order, with
// amounts of very different size), a neighbour on such a point (which receives exactly the
// amounts), and the grid's corners with sources at the opposite corner (the farthest distances, and
// neighbours outside the grid that are summed but never stored). Every direction inside is asked
// for, at every point of the small boxes around the corners and the shared points.
TEST(FastForms, NeighboursLearnedTogetherMatchTheLiteralSumOnSharedPointsAndCorners)
{
    std::mt19937 gen(4669);
    std::uniform_int_distribution<int> coordinate(2, 61), amount(0, 127), substance(0, 2), box(-2, 2);
    const int offsets[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int g = 0; g < 6; ++g) {
        SCOPED_TRACE(g);
        CGrowing_Grid grid;
        ref::Grid literal;
        std::vector<C3dpoint> shared = {C3dpoint(0, 0, 0), C3dpoint(63, 63, 63), C3dpoint(0, 63, 0),
                                        C3dpoint(coordinate(gen), coordinate(gen), coordinate(gen))};
        for (int i = 0; i < CGrowing_Grid::source_capacity; ++i) {
            // Mostly on the few shared points; the amounts from tiny to large.
            const C3dpoint p = i % 4 == 3 ? C3dpoint(coordinate(gen), coordinate(gen), coordinate(gen))
                                          : shared[static_cast<std::size_t>(i) % shared.size()];
            const auto a = i % 5 == 0 ? static_cast<float>(amount(gen) / 127.0 * 1e-6)
                                      : static_cast<float>(amount(gen) / 127.0 * (1 + i % 3 * 40));
            const int s = substance(gen);
            grid.add_concentration(p, a, s);
            literal.sources.push_back({a, s, p.x(), p.y(), p.z()});
        }
        std::vector<C3dpoint> centres;
        for (const C3dpoint &c : shared)
            for (int q = 0; q < 40; ++q)
                centres.emplace_back(std::clamp(c.x() + box(gen), 0, 63), std::clamp(c.y() + box(gen), 0, 63),
                                     std::clamp(c.z() + box(gen), 0, 63));
        for (const C3dpoint &c : centres) {
            const int s = substance(gen);
            unsigned inside = 0;
            for (int d = 0; d < 6; ++d) {
                const int nx = c.x() + offsets[d][0], ny = c.y() + offsets[d][1], nz = c.z() + offsets[d][2];
                if (nx >= 0 && nx < 64 && ny >= 0 && ny < 64 && nz >= 0 && nz < 64) inside |= 1u << d;
            }
            grid.know_neighbours(CGrowing_Grid::site(c.x(), c.y(), c.z()), c, s, inside);
            for (int d = 0; d < 6; ++d) {
                if (!(inside >> d & 1u)) continue;
                const int nx = c.x() + offsets[d][0], ny = c.y() + offsets[d][1], nz = c.z() + offsets[d][2];
                ASSERT_EQ(bits(grid.known_concentration(CGrowing_Grid::site(nx, ny, nz), s)),
                          bits(literal.get(nx, ny, nz, s)))
                    << nx << "," << ny << "," << nz << " " << s;
            }
        }
    }
}

// The falloff against pow(d, -1.0) at every squared distance between two grid points and beyond, d
// the float square root; at distance 0 a product with it gives back every amount exactly.
TEST(FastForms, FalloffTableMatchesPowAndKeepsTheAmountAtDistanceZero)
{
    const CGrid_Distance_Table &table = CGrid_Distance_Table::get();
    for (int squared = 1; squared <= CGrid_Distance_Table::largest_squared_beside; ++squared) {
        const auto d = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        ASSERT_EQ(bits(table.falloff(squared)), bits(std::pow(static_cast<double>(d), -1.0))) << squared;
    }
    for (int k = 0; k <= 127; ++k) {
        const auto a = static_cast<float>(k / 127.0);
        ASSERT_EQ(bits(static_cast<float>(table.falloff(0) * static_cast<double>(a))), bits(a)) << k;
    }
}

// Every hairiness the genome can give, each against values of every kind, and -0 (which must not
// take the +0 shortcut).
TEST(FastForms, FloatPowMatchesPowForEveryHairiness)
{
    std::mt19937 gen(31);
    std::vector<float> values = assorted_values(gen, 400);
    values.push_back(-0.0f);
    for (int k = 0; k < 128; ++k) {
        const auto hairiness = static_cast<float>(k / 10.0);
        for (float v : values) {
            const auto literal = static_cast<float>(std::pow(static_cast<double>(v), static_cast<double>(hairiness)));
            ASSERT_EQ(bits(float_pow(v, hairiness)), bits(literal)) << v << "^" << hairiness;
        }
    }
}

// The powers of a head's values taken together, against pow one by one: exponents 0, negative and
// positive, values of every kind, -0 and +0 among them.
TEST(FastForms, FloatPowEachMatchesPowValueByValue)
{
    std::mt19937 gen(37);
    std::vector<float> values = assorted_values(gen, 100);
    values.push_back(-0.0f);
    for (const double e : {0.0, -0.0, -1.5, 0.1, 1.0, 2.0, 3.7, 12.7}) {
        std::vector<float> each = values;
        float_pow_each(each.data(), static_cast<int>(each.size()), e);
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(bits(each[i]), bits(static_cast<float>(std::pow(static_cast<double>(values[i]), e))))
                << values[i] << "^" << e;
    }
}

// The chance from the damping factor against p = t if q > 1, else q * t, with q from pow: totals
// swept float by float across the point where q passes 1 and the shortcut threshold, strewn densely
// over the damped totals below, and spread widely beyond.
TEST(FastForms, DampingMatchesTheLiteralChance)
{
    std::mt19937 gen(1414);
    std::vector<float> totals = assorted_values(gen, 2000);
    for (float total = 0.50f; total < 0.53f; total = std::nextafter(total, 1.0f)) totals.push_back(total);
    std::uniform_real_distribution<float> damped(0.0f, 0.52f), exponent(-40.0f, 0.0f);
    for (int i = 0; i < 200000; ++i) totals.push_back(i % 4 == 0 ? std::exp2(exponent(gen)) : damped(gen));
    const double ts[] = {0.0, 1e-9, 0.2, 0.5, 0.7, 1.0, 1.2, std::numeric_limits<double>::quiet_NaN()};
    for (float total : totals) {
        const auto q = static_cast<float>(1.7 - 1.0 / std::pow(2.0, static_cast<double>(total)));
        const double factor = CGrowing_Axon_Head::damping_factor(total);
        for (double t : ts) {
            const double literal = q > 1.0 ? t : q * t;
            const double fast = factor * t;
            if (std::isnan(literal)) {
                ASSERT_TRUE(std::isnan(fast)) << total;
            } else {
                ASSERT_EQ(bits(fast), bits(literal)) << total << " " << t;
            }
        }
    }
}

// The damping factor of the estimates against the exact one: every float total from 0.25 to 0.53
// (where q passes 1 and the shortcut takes over), totals strewn over the damped ones below, tiny
// ones and 0.
TEST(FastForms, RoughDampingStaysWithinItsErrorOfTheDampingFactor)
{
    std::mt19937 gen(1732);
    std::vector<float> totals = {0.0f, std::numeric_limits<float>::denorm_min(), 1e-30f, 0.52f, 0.6f, 7.0f};
    for (float total = 0.25f; total < 0.53f; total = std::nextafter(total, 1.0f)) totals.push_back(total);
    std::uniform_real_distribution<float> damped(0.0f, 0.52f), exponent(-40.0f, 0.0f);
    for (int i = 0; i < 200000; ++i) totals.push_back(i % 4 == 0 ? std::exp2(exponent(gen)) : damped(gen));
    for (const float total : totals) {
        const double exact = CGrowing_Axon_Head::damping_factor(total);
        const double rough = CGrowing_Axon_Head::rough_damping_factor(total);
        ASSERT_LE(std::fabs(rough / exact - 1.0), 0x1p-17) << std::hexfloat << total;
    }
}

// Random tips of cells with and without an inhibitory value, some on the receiving cell, some
// 100 or more steps from home: the rows and the draws are those of the literal walk.
TEST(FastForms, WeightRowsMatchTheLiteralWalk)
{
    std::mt19937 gen(577);
    std::uniform_int_distribution<int> coordinate(0, 63), near(-3, 3), steps(0, 140), cell(0, 13), inhibitory(0, 2);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const C3dpoint receiver(coordinate(gen), coordinate(gen), coordinate(gen));
        const int receiver_number = 4 + round % 12;

        CGrowing_Axon_List spare;
        CGrowing_Axon_List tips;
        std::vector<std::unique_ptr<CGrowing_Axon_Cell>> homes;
        std::vector<ref::Cell> literal_homes(14);
        ref::Axon_List literal_tips;
        for (int c = 0; c < 14; ++c) {
            Axon_Traits traits;
            traits.inhibitory = inhibitory(gen);
            const int number = c < 4 ? c : c + 2;
            homes.push_back(std::make_unique<CGrowing_Axon_Cell>(axon_field(traits), C3dpoint(0, 0, 0), number, spare));
            literal_homes[c] = ref::Cell{number, 0, 0, 0, {}, {}, 0.0f, static_cast<float>(traits.inhibitory), 0};
        }
        const int count = round % 10 == 0 ? 0 : 1 + round * 17;
        for (int i = 0; i < count; ++i) {
            const int c = cell(gen);
            const C3dpoint p = i % 9 == 0 ? receiver
                                          : C3dpoint(std::clamp(receiver.x() + near(gen), 0, 63),
                                                     std::clamp(receiver.y() + near(gen), 0, 63), coordinate(gen));
            const int distance = steps(gen);
            tips.insert_end(new CGrowing_Axon_Head(p, homes[c].get(), distance, 0));
            literal_tips.push_back(ref::Head{&literal_homes[c], p.x(), p.y(), p.z(), distance, 0});
        }

        const std::uint64_t start = generator_state();
        CGrowing_Dentrite_Cell dendrite(receiver, receiver_number);
        float row[16] = {};
        dendrite.get_weight_vector(row, tips);
        const std::uint64_t after = generator_state();

        set_generator_state(start);
        const ref::Cell literal_receiver{receiver_number, receiver.x(), receiver.y(), receiver.z(), {}, {}, 0, 0, 0};
        float literal_row[16] = {};
        ref::weight_row(literal_row, literal_receiver, literal_tips);
        EXPECT_EQ(generator_state(), after);
        for (int j = 0; j < 16; ++j) EXPECT_EQ(bits(row[j]), bits(literal_row[j])) << j;
    }
}

// The twelve receiving cells side by side, against each cell's own walk in turn: the same rows,
// and the generator left where the one-by-one draws leave it.
TEST(FastForms, WeightRowsSideBySideMatchRowByRow)
{
    // Under every reading of the inhibitory values: raw (signs certain, the draws skipped), fraction
    // of small values (signs by draw, the plain walk) and fraction of 0 and 255 only (certain again).
    struct Reading {
        Inhibitory_Reading reading;
        int values[4];
    } const readings[] = {{Inhibitory_Reading::raw, {0, 1, 2, 3}},
                          {Inhibitory_Reading::fraction, {0, 60, 128, 254}},
                          {Inhibitory_Reading::fraction, {0, 255, 0, 255}}};
    std::mt19937 gen(9090);
    std::uniform_int_distribution<int> coordinate(0, 63), near(-4, 4), steps(0, 140), cell(0, 13), inhibitory(0, 3);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const Reading &reading = readings[round % 3];
        CGrowing_Axon_List spare;
        CGrowing_Axon_List list;
        std::vector<std::unique_ptr<CGrowing_Axon_Cell>> homes;
        for (int c = 0; c < 14; ++c) {
            Axon_Traits traits;
            traits.inhibitory = reading.values[inhibitory(gen)];
            homes.push_back(std::make_unique<CGrowing_Axon_Cell>(axon_field(traits), C3dpoint(0, 0, 0), c < 4 ? c : c + 2,
                                                                 spare, reading.reading));
        }
        std::vector<std::unique_ptr<CGrowing_Dentrite_Cell>> receivers;
        std::vector<C3dpoint> points;
        for (int i = 0; i < 12; ++i) {
            points.emplace_back(coordinate(gen), coordinate(gen), coordinate(gen));
            receivers.push_back(std::make_unique<CGrowing_Dentrite_Cell>(points.back(), 4 + i));
        }
        const int count = round / 3 * 23;
        for (int i = 0; i < count; ++i) {
            // Some tips on a receiving cell's own point, some next to it.
            const C3dpoint &r = points[i % 12];
            const C3dpoint p = i % 7 == 0 ? r
                                          : C3dpoint(std::clamp(r.x() + near(gen), 0, 63), std::clamp(r.y() + near(gen), 0, 63),
                                                     std::clamp(r.z() + near(gen), 0, 63));
            list.insert_end(new CGrowing_Axon_Head(p, homes[cell(gen)].get(), steps(gen), 0));
        }
        const std::vector<CGrowing_Dentrite_Cell::Tip> tips = CGrowing_Dentrite_Cell::gather_tips(list);

        const std::uint64_t start = generator_state();
        float one_by_one[12][16] = {};
        for (int i = 0; i < 12; ++i) receivers[i]->get_weight_vector(one_by_one[i], tips);
        const std::uint64_t after = generator_state();

        set_generator_state(start);
        float side_by_side[12][16] = {};
        CGrowing_Dentrite_Cell *cells[12];
        float *rows[12];
        for (int i = 0; i < 12; ++i) cells[i] = receivers[i].get(), rows[i] = side_by_side[i];
        CGrowing_Dentrite_Cell::get_weight_vectors(cells, rows, 12, tips);
        EXPECT_EQ(generator_state(), after);
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 16; ++j) ASSERT_EQ(bits(side_by_side[i][j]), bits(one_by_one[i][j])) << i << " " << j;
    }
}

namespace {

std::vector<MyBitString> test_genomes()
{
    std::vector<MyBitString> genomes(2);
    for (int i = 0; i < 1514; ++i) {
        genomes[0].clear(i);
        genomes[1].set(i);
    }
    // Random genomes of several bit densities: sparse ones put many sources and points at 0, dense
    // ones at 63 and make most cells inhibitory and hairy.
    std::mt19937 gen(1234);
    const double densities[] = {0.5, 0.15, 0.85, 0.3};
    for (int k = 0; k < 48; ++k) {
        std::bernoulli_distribution bit(densities[k % 4]);
        MyBitString g;
        for (int i = 0; i < 1514; ++i) {
            if (bit(gen)) g.set(i); else g.clear(i);
        }
        genomes.push_back(g);
    }
    // Genomes of an evolved population, which grow much longer axons than random ones.
    std::ifstream in(std::string(TESTDATA_DIR) + "/evolved_genomes.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 1514 || line[0] == '#') continue;
        MyBitString g;
        for (int i = 0; i < 1514; ++i) {
            if (line[i] == '1') g.set(i); else g.clear(i);
        }
        genomes.push_back(g);
    }
    return genomes;
}


// The development of genome k from a generator state of its own, against the literal reference:
// weights, thresholds and the generator state afterwards.
void expect_literal_development(const MyBitString &genome, std::size_t k)
{
    const std::uint64_t start = 0x330E00000000ull + 0x9E3779B9ull * k;
    set_generator_state(start);
    const CBrain brain(genome);
    const std::uint64_t after = generator_state();

    set_generator_state(start);
    const ref::Controller literal = ref::develop(genome);
    ASSERT_EQ(generator_state(), after);
    for (int n = 0; n < 10; ++n) ASSERT_EQ(bits(brain.get_threshold(n)), bits(literal.thresholds[n])) << n;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) ASSERT_EQ(bits(brain.get_weight(i, j)), bits(literal.weights[i][j])) << i << "," << j;
}

}  // namespace

// Whole developments, one after another so that every grid reuses storage left by the previous
// one: weights, thresholds and the generator state afterwards are those of the literal reference.
TEST(Development, MatchesTheLiteralReference)
{
    const std::vector<MyBitString> genomes = test_genomes();
    ASSERT_EQ(genomes.size(), 2u + 48u + 12u);
    for (std::size_t k = 0; k < genomes.size(); ++k) {
        SCOPED_TRACE(k);
        expect_literal_development(genomes[k], k);
    }
}

// The estimated chances settle most draws; the exact shares take over for a draw too close to call.
// With wider margins far more draws go to the exact shares, in the middle of a head's attempts and
// for the heads' later turns: the developments stay those of the literal reference.
TEST(Development, MatchesTheLiteralReferenceWhereverTheExactSharesTakeOver)
{
    const std::vector<MyBitString> genomes = test_genomes();
    const double margin = CGrowing_Axon_Head::estimate_margin();
    for (const double wider : {0.01, 0.3, 1.0}) {
        SCOPED_TRACE(wider);
        CGrowing_Axon_Head::set_estimate_margin(wider);
        for (std::size_t k = 0; k < genomes.size(); k += 3) {
            SCOPED_TRACE(k);
            expect_literal_development(genomes[k], k);
        }
    }
    CGrowing_Axon_Head::set_estimate_margin(margin);
}
