#include "growinggrid.h"

#include <algorithm>
#include <cmath>

CGrid_Distance_Table::Entries::Entries()
{
    for (int squared = 0; squared <= largest_squared; ++squared) {
        const auto d = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        inverse[squared] = std::pow(static_cast<double>(d), -1.0);
        cube[squared] = std::pow(static_cast<double>(d), 3.0);
    }
}

const CGrid_Distance_Table::Entries &CGrid_Distance_Table::table()
{
    static const Entries entries;
    return entries;
}

// One grid's worth of per-point storage, kept between developments. Its generation counts the grids
// that have used it; a point's flags belong to the current grid only when their generation matches.
// The occupancy marks are handed on clean: a grid frees the points it occupied when it ends.
struct CGrowing_Grid::Storage {
    static constexpr int point_count = extent * extent * extent;
    static constexpr int padded_count = padded_extent * padded_extent * padded_extent;
    static constexpr std::uint32_t generation_limit = std::uint32_t{1} << (32 - generation_shift);

    // The state words start at 0, whose generation no grid uses. The concentrations need no initial
    // value, so their pages are only touched where growth asks for them.
    std::unique_ptr<std::uint32_t[]> states = std::make_unique<std::uint32_t[]>(point_count);
    std::unique_ptr<float[]> concentrations =
        std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(point_count) * substance_count);
    std::unique_ptr<std::uint8_t[]> marks = padded_marks();
    std::vector<int> occupied_points;  // padded indices marked occupied by the current grid
    std::uint32_t generation = 0;

    // Every point free, the padding around the grid outside.
    static std::unique_ptr<std::uint8_t[]> padded_marks()
    {
        auto m = std::make_unique_for_overwrite<std::uint8_t[]>(padded_count);
        std::fill_n(m.get(), padded_count, outside);
        for (int x = 0; x < extent; ++x)
            for (int y = 0; y < extent; ++y) std::fill_n(m.get() + padded_index(x, y, 0), extent, free);
        return m;
    }

    // Invalidates every flag left by the previous grid. Only when the generation runs out of bits
    // are the words cleared, so that an old word cannot match again.
    void start_generation()
    {
        if (++generation == generation_limit) {
            std::fill_n(states.get(), point_count, 0u);
            generation = 1;
        }
    }

    void free_occupied_points()
    {
        for (int p : occupied_points) marks[p] = free;
        occupied_points.clear();
    }
};

std::vector<std::unique_ptr<CGrowing_Grid::Storage>> &CGrowing_Grid::spare_storage()
{
    // The program has one grid at a time, so this holds at most one block there; a second live grid
    // (as in tests) simply gets a block of its own.
    static std::vector<std::unique_ptr<Storage>> spare;
    return spare;
}

CGrowing_Grid::CGrowing_Grid()
{
    auto &spare = spare_storage();
    if (spare.empty()) {
        storage_ = std::make_unique<Storage>();
    } else {
        storage_ = std::move(spare.back());
        spare.pop_back();
    }
    storage_->start_generation();
    states_ = storage_->states.get();
    concentrations_ = storage_->concentrations.get();
    marks_ = storage_->marks.get();
    generation_ = storage_->generation;
}

CGrowing_Grid::~CGrowing_Grid()
{
    storage_->free_occupied_points();
    spare_storage().push_back(std::move(storage_));
}

void CGrowing_Grid::add_concentration(C3dpoint point, float amount, int substance)
{
    sources_[substance][source_counts_[substance]++] = Source{amount, point.x(), point.y(), point.z()};
    set_occupied(point.x(), point.y(), point.z());
}

void CGrowing_Grid::add_concentration(MyBitString emission, C3dpoint point)
{
    const int substance = emission.value_at(0, 3);
    const auto amount = static_cast<float>(emission.value_at(3, 7) / 127.0);
    add_concentration(point, amount, substance);
}

void CGrowing_Grid::set_occupied(int x, int y, int z)
{
    const int p = padded_index(x, y, z);
    if (marks_[p] == occupied) return;
    marks_[p] = occupied;
    storage_->occupied_points.push_back(p);
}

float CGrowing_Grid::compute_concentration(int x, int y, int z, int substance) const
{
    // The substance's sources in table order, each falling off as amount / distance; a source's own
    // point receives exactly its amount. The squared distance of two grid points is an integer far
    // below 2^24, exact as a float, so the table's distance is the one the float square would give.
    float sum = 0.0f;
    const Source *sources = sources_[substance];
    for (int i = 0; i < source_counts_[substance]; ++i) {
        const Source &source = sources[i];
        const int dx = x - source.x;
        const int dy = y - source.y;
        const int dz = z - source.z;
        const int squared = dx * dx + dy * dy + dz * dz;
        const float contribution =
            squared == 0 ? source.amount
                         : static_cast<float>(CGrid_Distance_Table::inverse(squared) * static_cast<double>(source.amount));
        sum += contribution;
    }
    return sum;
}
