#include "growingcell.h"

#include <algorithm>
#include <cmath>

#include "base/drand48_lease.h"
#include "growingaxonhead.h"
#include "growingaxonlist.h"
#include "growinggrid.h"
#include "growthpasses.h"

namespace {

// The term of a tip whose signed g is `signed_g` at the offset (dx, dy, dz) from a receiving cell:
// the distance d is 0 exactly when its square is; d^3 comes from the table.
double signed_term(double signed_g, int dx, int dy, int dz, const CGrid_Distance_Table &table)
{
    const int squared = dx * dx + dy * dy + dz * dz;
    return squared == 0 ? signed_g : signed_g / table.cube(squared);
}

}  // namespace

CGrowing_Axon_Cell::CGrowing_Axon_Cell(MyBitString field, C3dpoint position, int number, CGrowing_Axon_List &list,
                                       Inhibitory_Reading reading)
    : CGrowing_Cell(position, number)
{
    // Four targets of 11 bits each: substance (3 bits), then threshold / 128 (8 bits).
    for (int i = 0; i < target_count; ++i) {
        substances_to_follow[i] = field.value_at(11 * i, 3);
        thresholds[i] = static_cast<float>(field.value_at(11 * i + 3, 8) / 128.0);
    }
    // The raw value compares with a draw as the float it always was, which holds a whole number exactly.
    const int inhibitory_value = field.value_at(44, 8);
    inhibitory = reading == Inhibitory_Reading::raw ? static_cast<double>(static_cast<float>(inhibitory_value))
                                                    : inhibitory_value / 255.0;
    hairiness = static_cast<float>(field.value_at(52, 7) / 10.0);
    max_inactive_turns = field.value_at(59, 2) + 1;

    list.insert_end(new CGrowing_Axon_Head(position, this, 0, 0));
}

bool CGrowing_Axon_Cell::get_inhibitory() const { return inhibitory > CDrand48_Lease::draw(); }

std::vector<CGrowing_Dentrite_Cell::Tip> CGrowing_Dentrite_Cell::gather_tips(const CGrowing_Axon_List &list)
{
    std::vector<Tip> tips;
    gather_tips(list, tips);
    return tips;
}

CGrowing_Dentrite_Cell::Tip CGrowing_Dentrite_Cell::tip_of(const CGrowing_Axon_Head &head)
{
    auto g = static_cast<float>(1.0 - 0.01 * head.get_distance_to_home());
    if (g < 0.0f) g = 0.0f;
    const C3dpoint point = head.get_position();
    return Tip{head.get_home(), head.get_home_number(), g, point.x(), point.y(), point.z()};
}

void CGrowing_Dentrite_Cell::gather_tips(const CGrowing_Axon_List &list, std::vector<Tip> &tips)
{
    tips.clear();
    for (const CGrowing_Axon_List *node = list.get_next(); node != nullptr; node = node->get_next())
        tips.push_back(tip_of(*node->get_head()));
}

void CGrowing_Dentrite_Cell::take_tips(CGrowing_Axon_List &list, std::vector<Tip> &tips)
{
    tips.clear();
    list.release_all([&tips](const CGrowing_Axon_Head &head) { tips.push_back(tip_of(head)); });
}

void CGrowing_Dentrite_Cell::gather_tips(const CGrowth_Passes &growth, std::vector<Tip> &tips)
{
    tips.clear();
    growth.visit_tips([&tips](const CGrowing_Axon_Head &head) { tips.push_back(tip_of(head)); });
}

void CGrowing_Dentrite_Cell::get_weight_vector(float *weights_row, CGrowing_Axon_List &list)
{
    get_weight_vector(weights_row, gather_tips(list));
}

void CGrowing_Dentrite_Cell::get_weight_vector(float *weights_row, const std::vector<Tip> &tips)
{
    // Every tip adds to its home cell's entry: falling with the cube of its distance to this cell and
    // with the length of its axon, signed by one draw against the home cell's inhibitory value.
    for (const Tip &tip : tips) {
        const double sign = tip.home->get_inhibitory() ? -1.0 : 1.0;
        weights_row[tip.home_number] = static_cast<float>(weights_row[tip.home_number] + term(tip, sign));
    }
    finish_row(weights_row);
}

void CGrowing_Dentrite_Cell::get_weight_vectors(CGrowing_Dentrite_Cell *const *cells, float *const *rows, int count,
                                                const std::vector<Tip> &tips)
{
    // A sign that hangs on its draw: every cell draws for its tips in turn.
    const bool certain = std::all_of(tips.begin(), tips.end(), [](const Tip &tip) { return tip.home->sign_is_certain(); });
    if (!certain) {
        for (int i = 0; i < count; ++i) cells[i]->get_weight_vector(rows[i], tips);
        return;
    }

    // The draws the cells would make one after another, one per tip each.
    CDrand48_Lease::skip(static_cast<std::uint64_t>(count) * tips.size());

    // Each row still takes its tips in list order; the rows no longer wait for each other. A tip with
    // g = 0 adds a zero term, which leaves an entry as it is: an entry is never -0 (it starts at +0,
    // and no term is small enough for a sum to round to -0), so it can be passed over.
    struct Receiver {
        int x;
        int y;
        int z;
        float *row;
    };
    Receiver receivers[row_length];
    for (int i = 0; i < count; ++i)
        receivers[i] = Receiver{cells[i]->position.x(), cells[i]->position.y(), cells[i]->position.z(), rows[i]};
    const CGrid_Distance_Table &table = CGrid_Distance_Table::get();
    for (const Tip &tip : tips) {
        if (tip.g == 0.0f) continue;
        const double signed_g = tip.home->inhibitory_sign() * tip.g;
        for (int i = 0; i < count; ++i) {
            const Receiver &r = receivers[i];
            float &entry = r.row[tip.home_number];
            entry = static_cast<float>(entry + signed_term(signed_g, tip.x - r.x, tip.y - r.y, tip.z - r.z, table));
        }
    }
    for (int i = 0; i < count; ++i) cells[i]->finish_row(rows[i]);
}

double CGrowing_Dentrite_Cell::term(const Tip &tip, double sign) const
{
    return signed_term(sign * tip.g, tip.x - position.x(), tip.y - position.y(), tip.z - position.z(),
                       CGrid_Distance_Table::get());
}

void CGrowing_Dentrite_Cell::finish_row(float *weights_row) const
{
    // A cell never feeds itself.
    weights_row[number] = 0.0f;

    // Scale the row so that its absolute values add up to 1; a row without contributions stays zero.
    float total = 0.0f;
    for (int j = 0; j < row_length; ++j) total += std::fabs(weights_row[j]);
    const float scale = total == 0.0f ? 0.0f : static_cast<float>(1.0 / total);
    for (int j = 0; j < row_length; ++j) weights_row[j] *= scale;
}
