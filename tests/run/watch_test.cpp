// The status line and the stop line.
#include <gtest/gtest.h>

#include "model/evolutionmaster.h"
#include "run/diversity.h"
#include "run/watch.h"

// The texts shown to whoever watches a run are compared here as whole strings, except for one stop
// line. The status line is built from three parts: the run's position and timing, the statistics
// of the generation, and its diversity.
TEST(Watch, StatusLineSaysWhereTheRunStands)
{
    CGeneration_Stats s;
    for (int i = 0; i < 100; ++i) s.lifespan[i] = 300 - i;  // the longest first
    s.food_eaten = 195;
    s.crashes = 55;
    CDiversity d;
    d.distinct = 97;
    // A count of -1 left adds no tail and 0 marks the last generation. Otherwise the time is the
    // count times the seconds each: 38 x 2.5 = 95 s, shown as 1:35.
    struct Case {
        watch::CStatus status;
        const char *tail;
    } cases[] = {
        {{12, 1.844, -1, 2}, ""},
        {{12, 1.844, 38, 2.5}, " | 38 left, about 1:35"},
        {{12, 1.844, 0, 2}, " | the last"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(watch::status_line(c.status, s, d),
                  std::string("generation 12: life longest 300 median 250.5 mean 250.5 | food 195 | crashes 55 | "
                              "distinct 97 | 1.84 s") +
                      c.tail + "\n");
}

// Several trials: the line says how many, the lives are the genomes' means and food and crashes a
// trial's on average, each a whole number where it is one.
TEST(Watch, StatusLineOfSeveralTrialsGivesTheirMeans)
{
    CGeneration_Stats s;
    s.trials = 3;
    for (int i = 0; i < 100; ++i) s.lifespan[i] = 3 * (300 - i);
    // 901 / 3 is shown as 300.3. The one extra step moves the mean only to 250.503, still shown as
    // 250.5.
    s.lifespan[0] = 901;
    s.food_eaten = 300;
    s.crashes = 100;
    CDiversity d;
    d.distinct = 97;
    EXPECT_EQ(watch::status_line({12, 1.844, -1, 2}, s, d),
              "generation 12, 3 trials: life longest 300.3 median 250.5 mean 250.5 | food 100 | crashes 33.3 | "
              "distinct 97 | 1.84 s\n");
}

TEST(Watch, DurationsReadAsClockTimes)
{
    // Seconds are rounded before they are split, so 59.6 becomes 1:00. 7387 is 2 x 3600 + 3 x 60 +
    // 7, and a negative time reads as 0 s.
    const std::pair<double, const char *> cases[] = {{0, "0 s"},        {59.4, "59 s"},        {59.6, "1:00"},
                                                     {187, "3:07"},     {7387, "2:03:07"},     {-3, "0 s"}};
    for (const auto &[seconds, text] : cases) EXPECT_EQ(watch::duration_text(seconds), text) << seconds;
}

TEST(Watch, StopLineNamesTheSavedGeneration)
{
    EXPECT_EQ(watch::stop_line(true, 41),
              "evolve: stopped; \"log\" holds generation 41: starting it again in this directory resumes from there\n");
    EXPECT_NE(watch::stop_line(false, 0).find("before the first generation was saved"), std::string::npos);
}
