#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "development_helpers.h"
#include "model/development/growingaxonhead.h"
#include "model/development/growingaxonlist.h"
#include "model/development/growingcell.h"

using namespace development_test;

namespace {

void expect_decoded(const CGrowing_Axon_Cell &cell, const int (&substances)[4], const float (&thresholds)[4],
                    float hairiness, int max_inactive_turns)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cell.get_substance_from_substances_to_follow(i), substances[i]) << i;
        EXPECT_EQ(cell.get_threshold_from_substances_to_follow(i), thresholds[i]) << i;
    }
    EXPECT_EQ(cell.get_hairiness(), hairiness);
    EXPECT_EQ(cell.get_max_inactive_turns(), max_inactive_turns);
}

MyBitString ones(int n)
{
    MyBitString bits;
    for (int i = 0; i < n; ++i) bits.set(i);
    return bits;
}

}  // namespace

TEST(GrowingCell, AxonFieldDecoding)
{
    CGrowing_Axon_List list;
    MyBitString zeros;
    zeros.clear(60);
    const CGrowing_Axon_Cell all_zero(zeros, C3dpoint(1, 2, 3), 0, list);
    expect_decoded(all_zero, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f, 1);

    const CGrowing_Axon_Cell all_one(ones(61), C3dpoint(1, 2, 3), 1, list);
    expect_decoded(all_one, {7, 7, 7, 7}, {1.9921875f, 1.9921875f, 1.9921875f, 1.9921875f}, 12.7f, 4);

    // Distinct values in every field catch a field read at the wrong offset.
    Axon_Traits mixed;
    mixed.substances[0] = 1, mixed.substances[1] = 6, mixed.substances[2] = 3, mixed.substances[3] = 4;
    mixed.thresholds[0] = 1, mixed.thresholds[1] = 128, mixed.thresholds[2] = 200, mixed.thresholds[3] = 64;
    mixed.hairiness = 33;
    mixed.max_inactive_turns = 3;
    const CGrowing_Axon_Cell cell(axon_field(mixed), C3dpoint(1, 2, 3), 2, list);
    expect_decoded(cell, {1, 6, 3, 4}, {1 / 128.0f, 1.0f, 1.5625f, 0.5f}, 3.3f, 3);
}

TEST(GrowingCell, InhibitoryAnswerCostsOneDrawEveryTime)
{
    struct Case {
        int field;
        bool inhibitory;
    } cases[] = {{0, false}, {1, true}, {255, true}};
    for (const Case &c : cases) {
        CGrowing_Axon_List list;
        Axon_Traits traits;
        traits.inhibitory = c.field;
        const CGrowing_Axon_Cell cell(axon_field(traits), C3dpoint(0, 0, 0), 0, list);
        const Draw_Counter draws;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(cell.get_inhibitory(), c.inhibitory) << c.field;
        EXPECT_EQ(draws.made(), 5);
    }
}

// Cells with an axon append one head at their own point; a dendrite cell adds nothing; a both cell
// reports one number through all its parts.
TEST(GrowingCell, AxonCellsAppendTheirFirstHead)
{
    CGrowing_Axon_List list;
    const CGrowing_Axon_Cell sensor(ones(61), C3dpoint(5, 58, 58), 0, list);
    const CGrowing_Dentrite_Cell wheel(C3dpoint(5, 5, 5), 4);
    const CGrowing_Both_Cell neuron(ones(61), C3dpoint(7, 8, 9), 6, list);

    std::vector<CGrowing_Axon_Head *> heads;
    for (CGrowing_Axon_List *node = list.get_next(); node != nullptr; node = node->get_next())
        heads.push_back(node->get_head());
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0]->get_home(), &sensor);
    EXPECT_EQ(heads[0]->get_distance_to_position(C3dpoint(5, 58, 58)), 0.0f);
    EXPECT_EQ(heads[1]->get_home(), static_cast<const CGrowing_Axon_Cell *>(&neuron));
    EXPECT_EQ(heads[1]->get_distance_to_position(C3dpoint(7, 8, 9)), 0.0f);
    for (const CGrowing_Axon_Head *head : heads) {
        EXPECT_EQ(head->get_distance_to_home(), 0);
        EXPECT_TRUE(head->get_still_growing());
    }

    EXPECT_EQ(wheel.get_number(), 4);
    EXPECT_EQ(neuron.get_number(), 6);
    EXPECT_EQ(static_cast<const CGrowing_Dentrite_Cell &>(neuron).get_number(), 6);
    EXPECT_EQ(static_cast<const CGrowing_Axon_Cell &>(neuron).get_number(), 6);
    EXPECT_EQ(heads[1]->get_home_number(), 6);
}

// Weight rows computed from hand-placed tips around a receiving cell at (10, 10, 10).
class WeightVector : public ::testing::Test {
protected:
    // A sending cell with the given number and inhibitory field; its own first head is set aside.
    const CGrowing_Axon_Cell *sender(int number, int inhibitory)
    {
        Axon_Traits traits;
        traits.inhibitory = inhibitory;
        senders.push_back(std::make_unique<CGrowing_Axon_Cell>(axon_field(traits), C3dpoint(0, 0, 0), number, spare));
        return senders.back().get();
    }
    void tip(const CGrowing_Axon_Cell *home, C3dpoint point, int distance_to_home)
    {
        tips.insert_end(new CGrowing_Axon_Head(point, const_cast<CGrowing_Axon_Cell *>(home), distance_to_home, 0));
    }
    std::vector<float> row_of(CGrowing_Dentrite_Cell &cell)
    {
        std::vector<float> row(16, 0.0f);
        cell.get_weight_vector(row.data(), tips);
        return row;
    }
    static std::vector<float> row(std::initializer_list<std::pair<int, float>> entries)
    {
        std::vector<float> r(16, 0.0f);
        for (auto [j, w] : entries) r[j] = w;
        return r;
    }

    CGrowing_Axon_List spare;
    CGrowing_Axon_List tips;
    std::vector<std::unique_ptr<CGrowing_Axon_Cell>> senders;
    CGrowing_Dentrite_Cell wheel{C3dpoint(10, 10, 10), 4};
};

TEST_F(WeightVector, EmptyListGivesZeroRowWithoutDraws)
{
    const Draw_Counter draws;
    EXPECT_EQ(row_of(wheel), row({}));
    EXPECT_EQ(draws.made(), 0);
}

// Cell 0's tip, one step from home (g = 0.99) at distance 2, adds 0.99 / 8; cell 1's tip, on the
// receiving cell's point, adds its g undivided: the row is 1/9 and 8/9.
TEST_F(WeightVector, TermsFallWithTheCubeOfTheDistance)
{
    tip(sender(0, 0), C3dpoint(10, 12, 10), 1);
    tip(sender(1, 0), C3dpoint(10, 10, 10), 1);
    const Draw_Counter draws;
    const std::vector<float> r = row_of(wheel);
    EXPECT_EQ(draws.made(), 2);
    EXPECT_FLOAT_EQ(r[0], 1 / 9.0f);
    EXPECT_FLOAT_EQ(r[1], 8 / 9.0f);
}

// Scaling by the float 1 / total leaves a lone entry of 0.99 / 8 one rounding step below 1.
TEST_F(WeightVector, SingleTipNormalisesToOne)
{
    tip(sender(0, 0), C3dpoint(10, 12, 10), 1);
    EXPECT_EQ(row_of(wheel), row({{0, 0.99999994f}}));
}

// An excitatory tip (a = 1/8 at distance 2) and an inhibitory one (b = 1 at distance 1) of different
// cells: a / (a + b) and -b / (a + b).
TEST_F(WeightVector, InhibitoryTipsGiveNegativeWeights)
{
    tip(sender(0, 0), C3dpoint(12, 10, 10), 0);
    tip(sender(6, 1), C3dpoint(10, 10, 9), 0);
    const std::vector<float> r = row_of(wheel);
    EXPECT_FLOAT_EQ(r[0], 1 / 9.0f);
    EXPECT_FLOAT_EQ(r[6], -8 / 9.0f);
    for (int j : {1, 2, 3, 4, 5, 7, 8}) EXPECT_EQ(r[j], 0.0f) << j;
}

// Tips of one cell add into one entry; the receiving cell's own entry is dropped before scaling; a
// tip 100 or more steps from home adds nothing, but still costs its draw.
TEST_F(WeightVector, OwnEntryAndFarTipsContributeNothing)
{
    CGrowing_Both_Cell neuron(MyBitString(), C3dpoint(10, 10, 10), 7, spare);
    const CGrowing_Axon_Cell *three = sender(3, 0);
    tip(three, C3dpoint(11, 10, 10), 0);
    tip(three, C3dpoint(10, 9, 10), 0);
    tip(sender(7, 0), C3dpoint(10, 10, 10), 0);    // the neuron's own axon, right on its dendrite
    tip(sender(2, 0), C3dpoint(10, 10, 11), 150);  // g below 0 counts as 0
    tip(sender(8, 0), C3dpoint(10, 10, 12), 99);   // g = 0.01 (as float), over 8
    const Draw_Counter draws;
    const std::vector<float> r = row_of(neuron);
    EXPECT_EQ(draws.made(), 5);
    const auto g99 = static_cast<float>(1.0 - 0.01 * 99);
    const float eight = static_cast<float>(g99 / 8.0);
    EXPECT_FLOAT_EQ(r[3], 2.0f / (2.0f + eight));
    EXPECT_FLOAT_EQ(r[8], eight / (2.0f + eight));
    EXPECT_EQ(r[7], 0.0f);
    EXPECT_EQ(r[2], 0.0f);
}

// Taking the tips gives what gathering them gives, in list order, and leaves the list empty with
// every head destroyed.
TEST_F(WeightVector, TakingTheTipsGathersThemAndEmptiesTheList)
{
    tip(sender(0, 0), C3dpoint(10, 12, 10), 1);
    tip(sender(6, 1), C3dpoint(0, 63, 5), 150);
    tip(sender(3, 0), C3dpoint(63, 0, 62), 42);
    const auto gathered = CGrowing_Dentrite_Cell::gather_tips(tips);
    const std::size_t alive = CGrowing_Axon_Head::count_alive();

    std::vector<CGrowing_Dentrite_Cell::Tip> taken(5);  // what it held goes
    CGrowing_Dentrite_Cell::take_tips(tips, taken);
    ASSERT_EQ(taken.size(), gathered.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].home, gathered[i].home) << i;
        EXPECT_EQ(taken[i].home_number, gathered[i].home_number) << i;
        EXPECT_EQ(taken[i].g, gathered[i].g) << i;
        EXPECT_EQ(C3dpoint(taken[i].x, taken[i].y, taken[i].z), C3dpoint(gathered[i].x, gathered[i].y, gathered[i].z))
            << i;
    }
    EXPECT_EQ(tips.get_next(), nullptr);
    EXPECT_EQ(CGrowing_Axon_Head::count_alive(), alive - 3);
}
