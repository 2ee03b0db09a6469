// The columns of the statistics file: the rows as the run has always written them, every earlier
// form of the file recognised by its header, and a table that a new column cannot break.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "model/evolutionmaster.h"
#include "run/diversity.h"
#include "run/statistics.h"

namespace {

const char *const first_form = "generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds";

// An evaluation of one trial whose lives, in rank order, are 300 down to 201 but for a tie of two at 250.
CGeneration_Stats evaluation()
{
    CGeneration_Stats s;
    for (int i = 0; i < CGeneration_Stats::creatures; ++i) s.lifespan[i] = 300 - i;
    s.lifespan[49] = s.lifespan[50] = 250;
    s.food_eaten = 123456789012LL;
    s.crashes = 4321;
    return s;
}

const std::string second_form = std::string(first_form) + ",distinct,diversity";

}  // namespace

TEST(Statistics, RowsAreWrittenInEveryColumnsOwnFormat)
{
    const CGeneration_Stats s = evaluation();
    const CDiversity d{97, 757.125};
    const statistics::CFigures figures{4294967295u, s, 281474976710655ull, 1.23456, d};
    EXPECT_EQ(statistics::row(figures, 2),
              "4294967295,300,250,250.49,201,123456789012,4321,281474976710655,1.235,97,757.125\n");
    EXPECT_EQ(statistics::row(figures, 1), "4294967295,300,250,250.49,201,123456789012,4321,281474976710655,1.235\n");
    EXPECT_EQ(statistics::row(figures, 3),
              "4294967295,300,250,250.49,201,123456789012,4321,281474976710655,1.235,97,757.125,1\n");
}

// Three trials: each life figure is that of the genomes' means over them, food and crashes those of
// a trial on average. The totals are 3 x the lives above, but 901 for the best and 605 for the worst.
TEST(Statistics, ARowOfSeveralTrialsHoldsTheMeansOverThem)
{
    CGeneration_Stats s = evaluation();
    s.trials = 3;
    for (long long &life : s.lifespan) life *= 3;
    s.lifespan[0] = 901;
    s.lifespan[99] = 605;
    s.food_eaten = 100;
    s.crashes = 30;
    const CDiversity d{97, 757.125};
    const statistics::CFigures figures{7, s, 5, 1.0, d};
    EXPECT_EQ(statistics::row(figures, 3), "7,300.333333333333,250,250.5,201.666666666667,33.3333333333333,10,5,1.000,97,757.125,3\n");
}

TEST(Statistics, EachFormOfTheFileIsKnownByItsHeader)
{
    EXPECT_EQ(statistics::header(1), std::string(first_form) + "\n");
    EXPECT_EQ(statistics::header(2), second_form + "\n");
    EXPECT_EQ(statistics::header(3), second_form + ",trials\n");
    struct Case {
        std::string first_line;
        int form;
    } cases[] = {
        {first_form, 1},
        {second_form, 2},
        {second_form + ",trials", statistics::newest_form()},
        {"", statistics::newest_form()},                                   // a new file
        {"generation,longest", statistics::newest_form()},                 // no form of ours
        {std::string(first_form) + ",", statistics::newest_form()},
    };
    for (const Case &c : cases) EXPECT_EQ(statistics::form_of(c.first_line), c.form) << c.first_line;
}

// A run of one trial per generation begins the file it always began; one of several trials, the file
// with their column.
TEST(Statistics, TheColumnOfTheTrialsIsBegunOnlyForSeveral)
{
    EXPECT_EQ(statistics::header(statistics::form_to_begin(1)), second_form + "\n");
    EXPECT_EQ(statistics::header(statistics::form_to_begin(2)), second_form + ",trials\n");
}

// What a new row of the table must keep to: a name of its own, the columns of a later form after
// those of the earlier ones (so that every form is a prefix of the next), and a format that takes
// the double its value is.
TEST(Statistics, TheTableKeepsTheRulesOfItsForms)
{
    std::set<std::string> names;
    int form = 1;
    for (const statistics::CColumn &c : statistics::columns()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_GE(c.form, form) << c.name;
        EXPECT_LE(c.form, form + 1) << c.name;
        form = c.form;
        const char *conversion = std::strpbrk(c.format, "diouxXcsp" "eEfFgGaA");
        ASSERT_NE(conversion, nullptr) << c.name;
        EXPECT_NE(std::strchr("eEfFgGaA", *conversion), nullptr) << c.name << ": " << c.format;
        EXPECT_EQ(c.format[0], '%') << c.name;
        EXPECT_EQ(std::strchr(c.format + 1, '%'), nullptr) << c.name;
        EXPECT_NE(std::string(c.meaning), "") << c.name;
    }
    EXPECT_EQ(form, statistics::newest_form());
    EXPECT_EQ(std::string(statistics::columns().front().name), "generation");
}
