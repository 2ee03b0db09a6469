// The columns of the statistics file: the rows as the run has always written them, every earlier
// form of the file recognised by its header, and a table that a new column cannot break.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "model/world.h"
#include "run/diversity.h"
#include "run/statistics.h"

namespace {

const char *const first_form = "generation,longest,median,mean,shortest,food_eaten,crashes,draws,seconds";

// An evaluation whose lives, in rank order, are 300 down to 201 but for a tie of two at 250.
CEvaluation_Stats evaluation()
{
    CEvaluation_Stats s;
    for (int i = 0; i < CEvaluation_Stats::creatures; ++i) s.lifespan[i] = 300 - i;
    s.lifespan[49] = s.lifespan[50] = 250;
    s.food_eaten = 123456789012LL;
    s.crashes = 4321;
    return s;
}

}  // namespace

TEST(Statistics, RowsAreWrittenInEveryColumnsOwnFormat)
{
    const CEvaluation_Stats s = evaluation();
    const CDiversity d{97, 757.125};
    const statistics::CFigures figures{4294967295u, s, 281474976710655ull, 1.23456, d};
    EXPECT_EQ(statistics::row(figures),
              "4294967295,300,250,250.49,201,123456789012,4321,281474976710655,1.235,97,757.125\n");
    EXPECT_EQ(statistics::row(figures, 1), "4294967295,300,250,250.49,201,123456789012,4321,281474976710655,1.235\n");
}

TEST(Statistics, EachFormOfTheFileIsKnownByItsHeader)
{
    EXPECT_EQ(statistics::header(1), std::string(first_form) + "\n");
    EXPECT_EQ(statistics::header(), std::string(first_form) + ",distinct,diversity\n");
    struct Case {
        std::string first_line;
        int form;
    } cases[] = {
        {first_form, 1},
        {std::string(first_form) + ",distinct,diversity", statistics::newest_form()},
        {"", statistics::newest_form()},                                   // a new file
        {"generation,longest", statistics::newest_form()},                 // no form of ours
        {std::string(first_form) + ",", statistics::newest_form()},
    };
    for (const Case &c : cases) EXPECT_EQ(statistics::form_of(c.first_line), c.form) << c.first_line;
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
