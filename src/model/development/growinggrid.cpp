#include "growinggrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/huge_block.h"

CGrid_Distance_Table::CGrid_Distance_Table()
{
    for (int squared = 0; squared <= largest_squared_beside; ++squared) {
        const auto d = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        falloff_[squared] = squared == 0 ? 1.0 : std::pow(static_cast<double>(d), -1.0);
        if (squared <= largest_squared) cube_[squared] = std::pow(static_cast<double>(d), 3.0);
    }
}

const CGrid_Distance_Table CGrid_Distance_Table::table_;

// One grid's worth of per-site storage, kept between developments. A grid records the sites whose
// marks it sets and clears just those when it ends, so the next grid finds every point free without
// clearing the whole block. The concentrations stay, with the sources they were computed from, for
// the next grid to keep those of the substances whose sources it shares.
struct CGrowing_Grid::Storage {
    // Zeros, nothing known. A development reads and learns concentrations all over the block, so it
    // is mapped whole from the start.
    CHuge_Block cached_block{sizeof(std::uint32_t) * substance_count * site_count};
    std::uint32_t *cached = static_cast<std::uint32_t *>(cached_block.data());
    std::unique_ptr<Site[]> sites = padded_sites();
    // Where each substance's concentration is known, in the order learned: room for every point of
    // the grid, as a point is learned at most once between two forgettings. Pages of it are mapped
    // only as far as it is written.
    struct Known_Sites {
        std::unique_ptr<int[]> sites = std::make_unique_for_overwrite<int[]>(extent * extent * extent);
        int count = 0;
    };
    Known_Sites known_sites[substance_count];
    std::vector<int> occupied_sites;  // marked occupied by the current grid
    // Above this many marks, copying the whole sites as they start (287 KB, line by line) is
    // cheaper than undoing each mark, which changes seven sites on up to five lines.
    static constexpr std::size_t copy_above = 6000;
    // The sources of each substance that the known concentrations come from; a count of -1 when a
    // source was added after concentrations had been read, so that the next grid forgets them.
    Source known_sources[substance_count][source_capacity];
    int known_source_counts[substance_count] = {};

    // Every site of the grid free, with its number of neighbours inside the grid; the padding around
    // it outside.
    static std::unique_ptr<Site[]> padded_sites()
    {
        // A point has six neighbours, less one for each coordinate at either end of the grid.
        auto s = std::make_unique<Site[]>(site_count);
        std::fill_n(s.get(), site_count, static_cast<Site>(outside_bit | free_count_bits));
        const auto at_ends = [](int c) { return (c == 0 ? 1 : 0) + (c == extent - 1 ? 1 : 0); };
        for (int x = 0; x < extent; ++x)
            for (int y = 0; y < extent; ++y) {
                Site *row = s.get() + site(x, y, 0);
                for (int z = 0; z < extent; ++z) row[z] = static_cast<Site>(6 - at_ends(x) - at_ends(y) - at_ends(z));
            }
        return s;
    }

    // Forgets the concentrations of the substances whose bits are set in `substances`.
    void forget(unsigned substances)
    {
        for (int s = 0; s < substance_count; ++s) {
            if (!((substances >> s) & 1u)) continue;
            std::uint32_t *const words = cached + static_cast<std::ptrdiff_t>(s) * site_count;
            Known_Sites &known = known_sites[s];
            for (int i = 0; i < known.count; ++i) words[known.sites[i]] = 0;
            known.count = 0;
        }
    }

    void clear_marks()
    {
        if (occupied_sites.size() > copy_above) {
            static const std::unique_ptr<Site[]> clean = padded_sites();
            std::memcpy(sites.get(), clean.get(), site_count);
            occupied_sites.clear();
            return;
        }
        for (int p : occupied_sites) {
            sites[p] &= static_cast<Site>(~occupied_bit);
            for (const int step : neighbour_steps) ++sites[p + step];
        }
        occupied_sites.clear();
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
    cached_ = storage_->cached;
    sites_ = storage_->sites.get();
}

CGrowing_Grid::~CGrowing_Grid()
{
    storage_->clear_marks();
    spare_storage().push_back(std::move(storage_));
}

void CGrowing_Grid::settle_sources()
{
    unsigned changed = 0;
    for (int s = 0; s < substance_count; ++s) {
        const int count = source_counts_[s];
        if (storage_->known_source_counts[s] != count ||
            std::memcmp(storage_->known_sources[s], sources_[s], sizeof(Source) * static_cast<std::size_t>(count)) != 0)
            changed |= 1u << s;
        storage_->known_source_counts[s] = count;
        std::copy_n(sources_[s], count, storage_->known_sources[s]);
    }
    if (changed != 0) storage_->forget(changed);
    sources_settled_ = true;
}

void CGrowing_Grid::add_concentration(C3dpoint point, float amount, int substance)
{
    // A source added once concentrations have been read leaves those it changes as they were read
    // (they are cached); none of them may outlive this grid.
    if (sources_settled_) storage_->known_source_counts[substance] = -1;
    sources_[substance][source_counts_[substance]++] = Source{amount, point.x(), point.y(), point.z()};
    set_occupied(point.x(), point.y(), point.z());
}

void CGrowing_Grid::add_concentration(MyBitString emission, C3dpoint point)
{
    const int substance = emission.value_at(0, 3);
    const auto amount = static_cast<float>(emission.value_at(3, 7) / 127.0);
    add_concentration(point, amount, substance);
}

void CGrowing_Grid::occupy(int site)
{
    Site *const s = sites_ + site;
    if ((*s & occupied_bit) != 0) return;
    *s |= occupied_bit;
    storage_->occupied_sites.push_back(site);
    for (const int step : neighbour_steps) --s[step];
}

inline void CGrowing_Grid::store_concentration(int site, int substance, float sum)
{
    Storage::Known_Sites &known = storage_->known_sites[substance];
    known.sites[known.count++] = site;
    cached_[substance * site_count + site] = std::bit_cast<std::uint32_t>(sum) | known_bit;
}

void CGrowing_Grid::learn_concentration(int site, int substance)
{
    // The substance's sources in table order, each falling off as amount / distance; a source's own
    // point receives exactly its amount (the falloff is 1.0 there). The squared distance of two grid
    // points is an integer far below 2^24, exact as a float, so the table's distance is the one the
    // float square would give, and that distance is 0 exactly when the square is.
    const C3dpoint point = point_of(site);
    const double *falloff = CGrid_Distance_Table::get().falloffs();
    float sum = 0.0f;
    const Source *sources = sources_[substance];
    for (int i = 0; i < source_counts_[substance]; ++i) {
        const Source &source = sources[i];
        const int dx = point.x() - source.x;
        const int dy = point.y() - source.y;
        const int dz = point.z() - source.z;
        sum += static_cast<float>(falloff[dx * dx + dy * dy + dz * dz] * static_cast<double>(source.amount));
    }
    store_concentration(site, substance, sum);
}

void CGrowing_Grid::learn_neighbours(int site, C3dpoint point, int substance, unsigned unknown)
{
    // One walk over the sources for all six neighbours side by side, each neighbour's sum still
    // taken in table order, each contribution rounded to float as a single product would be. A
    // neighbour one step along an axis on which the point lies delta from the source is
    // (delta -+ 1)^2 = delta^2 -+ 2 delta + 1 from it along that axis. All six are summed, those
    // outside the grid too (the falloff reaches them), and only the unknown ones are stored.
    const double *falloff = CGrid_Distance_Table::get().falloffs();
    // The pairs (-x, +x), (-y, +y), (-z, +z) go two by two, in the compiler's vector extension (SSE2
    // on x86-64, NEON on aarch64, plain code elsewhere), each lane rounding as its scalar form does.
    using Doubles = double __attribute__((vector_size(16)));
    using Floats = float __attribute__((vector_size(8)));
    Floats sums_x = {}, sums_y = {}, sums_z = {};
    const Source *sources = sources_[substance];
    const int count = source_counts_[substance];
    for (int i = 0; i < count; ++i) {
        const Source &source = sources[i];
        const long dx = point.x() - source.x;
        const long dy = point.y() - source.y;
        const long dz = point.z() - source.z;
        const double *around = falloff + (dx * dx + dy * dy + dz * dz + 1);
        const auto amount = static_cast<double>(source.amount);
        sums_x += __builtin_convertvector((Doubles{around[-2 * dx], around[2 * dx]} * amount), Floats);
        sums_y += __builtin_convertvector((Doubles{around[-2 * dy], around[2 * dy]} * amount), Floats);
        sums_z += __builtin_convertvector((Doubles{around[-2 * dz], around[2 * dz]} * amount), Floats);
    }
    const float sums[6] = {sums_x[0], sums_x[1], sums_y[0], sums_y[1], sums_z[0], sums_z[1]};
    for (; unknown != 0; unknown &= unknown - 1) {
        const int d = std::countr_zero(unknown);
        store_concentration(site + neighbour_steps[d], substance, sums[d]);
    }
}
