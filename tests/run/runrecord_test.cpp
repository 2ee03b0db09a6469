// The files that keep the settings with a run: the settings files and the run record, written and
// read back exactly, each bad line named.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/settings.h"
#include "run/runrecord.h"

namespace {

// Settings and run records go through text and back here, and the tests compare the values or the
// messages that come out. The record round trip stays in memory: record_text writes, parse_record
// fills a second record, and an empty string means success. The file readers need a real path, so
// temp_file writes the bytes unchanged and returns one; the process id in the name keeps test
// processes apart, and the caller removes the file. Given settings are collected in a vector and
// reach a CSettings only through apply_given.
std::string temp_file(const std::string &name, const std::string &text)
{
    const std::string path = testing::TempDir() + "runrecord_test_" + std::to_string(getpid()) + "_" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

}  // namespace

TEST(Run_Record, TheRecordRoundTripsDoublesExactly)
{
    settings::CRun_Record r;
    // Values that a short decimal text would lose: 0.30000000000000004 needs 17 significant
    // digits, std::nextafter(0.2, 0.0) is the double just below 0.2, and 5e-324 is the smallest
    // subnormal double.
    const double awkward[] = {0.1, 1.0 / 3, 0.30000000000000004, 5e-324, std::nextafter(0.2, 0.0), 1.0, 0.0,
                              2.2250738585072014e-308};
    // The largest 48-bit value, 281474976710655, does not fit a 32-bit integer.
    r.seed = (1LL << 48) - 1;
    // The quotes and the final backslash need escaping in the written string, or it would end in
    // the wrong place.
    r.version = "v1-2-g\"quoted\"\\";
    r.map_hash = "fnv1a64:0123456789abcdef";
    r.started = "2026-01-31T12:00:00Z";
    // Above 2147483647, so going through a signed 32-bit integer would change it.
    r.first_generation = 4000000000u;
    r.settings.selection_power = 1e-300;
    r.settings.start_energy = 7;
    r.settings.inhibitory = Inhibitory_Reading::fraction;
    for (const double d : awkward) {
        r.settings.mutation_rate = d;
        r.settings.food_probability = 1.0 - d;
        r.history = {{12, "mutation_rate", settings::value_text(r.settings, "mutation_rate"), "0.5", "then"},
                     {13, "field.map", "fnv1a64:1", "fnv1a64:2", "later"}};
        settings::CRun_Record back;
        ASSERT_EQ(settings::parse_record(settings::record_text(r), "run.toml", back), "") << settings::record_text(r);
        EXPECT_EQ(back.settings, r.settings) << d;
        // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(back.settings.mutation_rate), std::signbit(d));
        EXPECT_EQ(back.seed, r.seed);
        EXPECT_EQ(back.version, r.version);
        EXPECT_EQ(back.map_hash, r.map_hash);
        EXPECT_EQ(back.started, r.started);
        EXPECT_EQ(back.first_generation, r.first_generation);
        ASSERT_EQ(back.history.size(), 2u);
        EXPECT_EQ(back.history[0].generation, 12u);
        EXPECT_EQ(back.history[0].old_value, r.history[0].old_value);
        EXPECT_EQ(back.history[1].new_value, "fnv1a64:2");
    }
}

TEST(Run_Record, MinusZeroIsKeptAsZeroWhereverItIsGiven)
{
    // Recorded as -0.0, a later --set of 0 would count as a change of the run.
    const std::string path = temp_file("zero.toml", "mutation_rate = -0.0\n[settings]\ncrossover_rate = -0e5\n");
    std::vector<settings::CGiven> given;
    ASSERT_EQ(settings::read_settings_file(path, given).error(), "");
    ASSERT_EQ(settings::parse_set_option("food_probability=-0", given), "");
    CSettings s;
    // Starting from 0.5 shows that the file's value really replaced the old one.
    s.crossover_rate = 0.5;
    ASSERT_EQ(settings::apply_given(s, given), "");
    for (const char *name : {"mutation_rate", "crossover_rate", "food_probability"}) {
        // The text tells -0.0 from 0.0, which == on the doubles would not.
        EXPECT_EQ(settings::value_text(s, name), "0.0") << name;
        CSettings zero = s;
        ASSERT_EQ(settings::assign(zero, name, "0"), "");
        EXPECT_TRUE(settings::differences(s, zero).empty()) << name;
    }
    std::remove(path.c_str());
}

TEST(Run_Record, AMapThatCannotBeReadHasNoHash)
{
    const std::string map = temp_file("hashed.map", "2\n2\n..\n..\n");
    CResult<std::string> hash = settings::file_hash(map);
    ASSERT_TRUE(hash) << hash.error();
    EXPECT_EQ(hash->rfind("fnv1a64:", 0), 0u);
    // Eight characters of prefix, then 64 bits as 16 hexadecimal digits.
    EXPECT_EQ(hash->size(), 8u + 16u);
    const std::string fifo = testing::TempDir() + "runrecord_test_" + std::to_string(getpid()) + "_fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A missing file, a directory and a FIFO. Nothing writes to the FIFO, so a plain blocking open
    // for reading would hang here instead of failing.
    for (const std::string &path : {std::string("/nonexistent-evolve-dir/field.map"), testing::TempDir(), fifo}) {
        const CResult<std::string> none = settings::file_hash(path);
        EXPECT_FALSE(none) << path;
        EXPECT_EQ(none.error().rfind(path + ": ", 0), 0u) << none.error();
    }
    std::remove(fifo.c_str());
    std::remove(map.c_str());
}

TEST(Run_Record, AGenerationRunsWithTheSettingsOfItsTime)
{
    // r.settings holds the newest values, and a history entry the value before and after a change
    // that counts from its own generation on. At generation 8 the entries of 9 do not count yet,
    // which leaves step_cost at 1. The field.map entries name no setting and must not disturb the
    // result.
    settings::CRun_Record r;
    r.settings.mutation_rate = 0.02;
    r.settings.step_cost = 3;
    r.history = {{5, "mutation_rate", "0.0", "0.01", ""}, {5, "field.map", "a", "b", ""},
                 {9, "mutation_rate", "0.01", "0.02", ""}, {9, "step_cost", "1", "3", ""}};
    EXPECT_EQ(settings::settings_at(r, 4).mutation_rate, 0.0);
    EXPECT_EQ(settings::settings_at(r, 5).mutation_rate, 0.01);
    EXPECT_EQ(settings::settings_at(r, 8).step_cost, 1);
    EXPECT_EQ(settings::settings_at(r, 9), r.settings);
    // Holds only while the defaults are mutation_rate 0.0 and step_cost 1, the old values of the
    // first changes.
    EXPECT_EQ(settings::settings_at(r, 4), CSettings{});
}

TEST(Run_Record, BadFilesAreNamedWithTheirLine)
{
    struct Case {
        const char *text;
        const char *message;  // "" for a good file
    } const cases[] = {
        {"mutation_rate = 0.01\ninhibitory = \"fraction\"\n", ""},
        {"[settings]\nstep_cost = 2\n", ""},
        {"crossover_rate = \"0.5\"\n", ""},
        {"mutation_rate = 0.01\nmutaton_rate = 0.1\n", ":2: unknown setting 'mutaton_rate'"},
        {"\n\nmutation_rate = 1.5\n", ":3: setting mutation_rate needs a number from 0 to 1, not '1.5'"},
        {"start_energy = 2.5\n", ":1: setting start_energy needs a whole number"},
        {"food_energy = [1]\n", ":1: setting food_energy needs a number or a string"},
        {"a = 1\nb = \n", ":2: not TOML"},
        {"[other]\nx = 1\n", "unknown setting 'other'"},
    };
    for (const Case &c : cases) {
        const std::string path = temp_file("file.toml", c.text);
        std::vector<settings::CGiven> given;
        std::string error = settings::read_settings_file(path, given).error();
        // Messages say "FILE: line N: ..."; the cases name ":N:" for short.
        const std::string::size_type line = error.find(": line ");
        if (line != std::string::npos) error.replace(line, 7, ":");
        if (*c.message == '\0') {
            EXPECT_EQ(error, "") << c.text;
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
        }
        std::remove(path.c_str());
    }
    std::vector<settings::CGiven> given;
    EXPECT_NE(settings::read_settings_file("/nonexistent-evolve-dir/s.toml", given).error().find("/nonexistent-evolve-dir/s.toml: cannot open"),
              std::string::npos);
}
