#include "growinggrid.h"

#include <algorithm>
#include <cmath>

// One grid's worth of per-point storage, kept between developments. Its generation counts the grids
// that have used it; a point's flags belong to the current grid only when their generation matches.
struct CGrowing_Grid::Storage {
    static constexpr int point_count = extent * extent * extent;
    static constexpr std::uint32_t generation_limit = std::uint32_t{1} << (32 - generation_shift);

    // The state words start at 0, whose generation no grid uses. The concentrations need no initial
    // value, so their pages are only touched where growth asks for them.
    std::unique_ptr<std::uint32_t[]> states = std::make_unique<std::uint32_t[]>(point_count);
    std::unique_ptr<float[]> concentrations =
        std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(point_count) * substance_count);
    std::uint32_t generation = 0;

    // Invalidates every flag left by the previous grid. Only when the generation runs out of bits
    // are the words cleared, so that an old word cannot match again.
    void start_generation()
    {
        if (++generation == generation_limit) {
            std::fill_n(states.get(), point_count, 0u);
            generation = 1;
        }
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
    generation_ = storage_->generation;
    occupied_tag_ = (generation_ << 1) | 1u;
}

CGrowing_Grid::~CGrowing_Grid() { spare_storage().push_back(std::move(storage_)); }

void CGrowing_Grid::add_concentration(C3dpoint point, float amount, int substance)
{
    sources_[source_count_++] = Source{amount, substance, point.x(), point.y(), point.z()};
    set_occupied(point.x(), point.y(), point.z());
}

void CGrowing_Grid::add_concentration(MyBitString emission, C3dpoint point)
{
    const int substance = emission.value_at(0, 3);
    const auto amount = static_cast<float>(emission.value_at(3, 7) / 127.0);
    add_concentration(point, amount, substance);
}

float CGrowing_Grid::compute_concentration(int x, int y, int z, int substance) const
{
    // Sources of the substance in table order, each falling off as amount / distance; a source's own
    // point receives exactly its amount.
    float sum = 0.0f;
    for (int i = 0; i < source_count_; ++i) {
        const Source &source = sources_[i];
        if (source.substance != substance) continue;
        const double dx = x - source.x;
        const double dy = y - source.y;
        const double dz = z - source.z;
        const auto squared = static_cast<float>(dx * dx + dy * dy + dz * dz);
        const auto d = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        const float contribution =
            d == 0.0f ? source.amount
                      : static_cast<float>(std::pow(static_cast<double>(d), -1.0) * static_cast<double>(source.amount));
        sum += contribution;
    }
    return sum;
}
