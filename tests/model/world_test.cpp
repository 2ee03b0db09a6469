/*
 * Checks how CWorld turns a map file into walls and free cells, which files it refuses and with
 * what message, and what state a refusal leaves. A file holds a width line, a height line and then
 * the rows; the constructor or read_new_map reads it. Afterwards load_error tells about the latest
 * read, while evaluable tells whether a usable map is in place, so after a failed reload there can
 * be an error and a usable map at once. Without a map, evaluate leaves genomes and generator as
 * they were.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/world.h"
#include "world_support.h"

namespace {

// The map as rows of "X" (wall) and "." (free).
std::vector<std::string> rows_of(const CWorld &world)
{
    std::vector<std::string> rows;
    // The size comes from the world itself, so comparing the result also compares width and
    // height. A world without a map is 0 by 0 and gives an empty vector.
    for (int r = 0; r < world.get_height(); ++r) {
        std::string row;
        for (int c = 0; c < world.get_width(); ++c) row += world.get_map_cell(r, c) == -1 ? 'X' : '.';
        rows.push_back(row);
    }
    return rows;
}

struct Parse_Case {
    const char *name;
    std::string content;
    std::vector<std::string> rows;  // the expected map; its size is the expected width and height
};

}  // namespace

TEST(World_Map, ReadsFilesByteByByte)
{
    // In the short-row case the first row takes four bytes, namely X, the dot, the newline and the
    // first X of the next line, and reads X..X. The rest of that second line is skipped, .X..
    // becomes the second row, and the third finds no bytes and stays free.
    const Parse_Case cases[] = {
        {"the example", "6\n4\nXXXXXX\nX....X\nX.X..X\nXXXXXX\n", {"XXXXXX", "X....X", "X.X..X", "XXXXXX"}},
        {"only upper-case X is a wall", "4\n2\nxX .\n#X\tX\n", {".X..", ".X.X"}},
        {"a long row loses its extra bytes", "3\n2\nX.XXXX\n.X.\n", {"X.X", ".X."}},
        {"a short row runs into the next line, which then yields no row", "4\n3\nX.\nXX..XXX\n.X..\n",
         {"X..X", ".X..", "...."}},
        {"missing rows are free", "3\n3\nXXX\n", {"XXX", "...", "..."}},
        {"the last row needs no newline", "3\n2\n...\nX.X", {"...", "X.X"}},
        {"carriage returns: allowed in number lines, extra bytes in rows", "3\r\n2\r\nX.X\r\n.X.\r\n", {"X.X", ".X."}},
        {"leading zeros", "003\n1\nX..\n", {"X.."}},
        {"a single cell", "1\n1\n.", {"."}},
    };
    for (const Parse_Case &c : cases) {
        SCOPED_TRACE(c.name);
        Temp_Map file(c.content);
        CWorld world(file.path());
        EXPECT_EQ(world.load_error(), "");
        // The expected width is taken from the first row, so a case needs at least one.
        EXPECT_EQ(world.get_width(), static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(world.get_height(), static_cast<int>(c.rows.size()));
        EXPECT_EQ(rows_of(world), c.rows);
    }
}

TEST(World_Map, ReadsRowsAcrossTheBlocksOfTheFile)
{
    // A file read a block at a time reads as one read a byte at a time: rows far longer than a
    // block and rows cut short, so that cells, the skipped rest of a line and the newlines fall on
    // every side of the blocks' borders, against a reader of single bytes.
    // Widths that end a row inside a word of cells and at a word's end.
    for (const int width : {700, 128}) {
        SCOPED_TRACE(width);
        constexpr int height = 300;
        std::mt19937 gen(17);
        std::uniform_int_distribution<int> length(0, 3 * width), byte(0, 3);
        std::string content = std::to_string(width) + "\n" + std::to_string(height) + "\n";
        for (int r = 0; r < height; ++r) {
            // Every seventh row has at least 70000 bytes and the others from none to three widths,
            // so both overlong and short rows occur. None of the four bytes drawn is a newline, so
            // a line ends only where one is appended.
            const int n = r % 7 == 0 ? 70000 + length(gen) : length(gen);
            for (int i = 0; i < n; ++i) content += "X.x\r"[byte(gen)];
            content += '\n';
        }
        // Preset to free, because short rows use up additional lines and the file can end before
        // the last rows are filled.
        std::vector<std::string> expected(height, std::string(width, '.'));
        std::size_t at = content.find('\n', content.find('\n') + 1) + 1;
        for (int r = 0; r < height && at < content.size(); ++r) {
            // A newline met here fills a free cell. If it fills the last cell of a row, the skip
            // below swallows the whole next line: at width 3, a line X. followed by a line .X.
            // gives the single row X.. and nothing else.
            for (int c = 0; c < width && at < content.size(); ++c) expected[r][c] = content[at++] == 'X' ? 'X' : '.';
            // The condition itself steps past the newline, so the next row starts on the byte
            // after it.
            while (at < content.size() && content[at++] != '\n') {
            }
        }
        Temp_Map file(content);
        CWorld world(file.path());
        ASSERT_EQ(world.load_error(), "");
        EXPECT_EQ(rows_of(world), expected);
        long long free = 0;
        for (const std::string &row : expected) free += std::count(row.begin(), row.end(), '.');
        EXPECT_EQ(world.free_cells(), free);
    }
}

TEST(World_Map, RejectsWhatCannotBeEvaluated)
{
    struct Bad_Case {
        std::string content;
        std::string problem;
    };
    // A number line is digits, at most one carriage return and a newline, which is needed even at
    // the end of the file. A very long number is cut to twelve digits in the message. Each side
    // may be in range and the product still too large: 67108864 is 8192 * 8192, so 8193 by 8192 is
    // refused. In the 3 by 3 map only the last row and column are free, and no start cell is drawn
    // there.
    const Bad_Case cases[] = {
        {"", "line 1: width must be decimal digits ended by a newline"},
        {"+5\n5\n.....\n", "line 1: width must be decimal digits ended by a newline"},
        {" 5\n5\n.....\n", "line 1: width must be decimal digits ended by a newline"},
        {"5 \n5\n.....\n", "line 1: width must be decimal digits ended by a newline"},
        {"5\r\r\n5\n.....\n", "line 1: width must be decimal digits ended by a newline"},
        {"\n5\n", "line 1: width must be decimal digits ended by a newline"},
        {"5\n\n.....\n", "line 2: height must be decimal digits ended by a newline"},
        {"5\n5", "line 2: height must be decimal digits ended by a newline"},
        {"5\n5\r", "line 2: height must be decimal digits ended by a newline"},
        {"0\n5\n", "width 0 out of range 1..65536"},
        {"5\n0000\n", "height 0 out of range 1..65536"},
        {"5\n65537\n", "height 65537 out of range 1..65536"},
        {"99999999999999999999999\n5\n", "width 999999999999... out of range 1..65536"},
        {"65536\n65536\n", "65536 x 65536 is 4294967296 cells, more than 67108864"},
        {"8193\n8192\n", "8193 x 8192 is 67117056 cells, more than 67108864"},
        {"3\n3\nXX.\nXX.\n...\n", "every start cell is a wall"},  // free cells only where none is drawn
        {"1\n2\nX\n.\n", "every start cell is a wall"},
    };
    for (const Bad_Case &c : cases) {
        SCOPED_TRACE(c.content);
        Temp_Map file(c.content);
        CWorld world(file.path());
        EXPECT_EQ(world.load_error(), std::string(file.path()) + ": " + c.problem);
        EXPECT_FALSE(world.evaluable());
        EXPECT_EQ(world.get_width(), 0);
        EXPECT_EQ(world.get_height(), 0);
    }
}

TEST(World_Map, ReportsFilesThatCannotBeOpenedOrRead)
{
    const std::string missing = testing::TempDir() + "no_such.map";
    CWorld absent(missing.c_str());
    EXPECT_EQ(absent.load_error(), missing + ": cannot open: No such file or directory");
    EXPECT_EQ(absent.get_width(), 0);
    EXPECT_EQ(absent.get_height(), 0);

    // Only a regular file is read: a directory, a device or a FIFO (which would block) is refused.
    const std::string fifo = testing::TempDir() + "fifo_" + std::to_string(getpid()) + ".map";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Reading /dev/zero would never reach an end, so the kind of file must be settled before its
    // bytes are read.
    for (const std::string &path : {std::string(MAPS_DIR), std::string("/dev/zero"), fifo}) {
        CWorld world(path.c_str());
        EXPECT_EQ(world.load_error(), path + ": cannot open: not a regular file");
        EXPECT_FALSE(world.evaluable());
    }
    // A leftover FIFO would make mkfifo fail in a later run that gets the same process id.
    unlink(fifo.c_str());
}

TEST(World_Map, AFailedReloadKeepsTheCurrentMap)
{
    Temp_Map first("4\n3\nX..X\n....\nXXXX\n");
    Temp_Map second("2\n2\n.X\n..\n");
    Temp_Map malformed("-2\n2\n..\n..\n");
    Temp_Map walled("2\n2\nXX\nXX\n");
    const std::string missing = testing::TempDir() + "no_such.map";

    CWorld world(first.path());
    ASSERT_EQ(world.load_error(), "");
    const std::vector<std::string> first_rows = {"X..X", "....", "XXXX"};
    // The three fail at different points: on opening, in the width line, and only once the walls
    // are known. The last one shows that a new map must not replace the old before it has passed
    // every check.
    for (const char *bad : {missing.c_str(), malformed.path(), walled.path()}) {
        SCOPED_TRACE(bad);
        world.read_new_map(bad);
        EXPECT_NE(world.load_error(), "");
        EXPECT_TRUE(world.evaluable());
        EXPECT_EQ(rows_of(world), first_rows);
    }

    // A good map replaces the old one, size and all, and clears the error.
    world.read_new_map(second.path());
    EXPECT_EQ(world.load_error(), "");
    EXPECT_EQ(rows_of(world), (std::vector<std::string>{".X", ".."}));
}

TEST(World_Map, BundledMapsLoad)
{
    for (const char *name : {"field.map", "small.map", "open.map", "maze.map"}) {
        SCOPED_TRACE(name);
        CWorld world((std::string(MAPS_DIR) + "/" + name).c_str());
        EXPECT_EQ(world.load_error(), "");
        EXPECT_TRUE(world.evaluable());
    }
    CWorld field(MAPS_DIR "/field.map");
    ASSERT_EQ(field.get_width(), 100);
    ASSERT_EQ(field.get_height(), 100);
    // One index walks all four edges, so the map must be closed by walls on every side.
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(field.get_map_cell(0, k), -1);
        EXPECT_EQ(field.get_map_cell(99, k), -1);
        EXPECT_EQ(field.get_map_cell(k, 0), -1);
        EXPECT_EQ(field.get_map_cell(k, 99), -1);
    }
}

TEST(World_Map, AWorldWithoutAMapEvaluatesNothing)
{
    CWorld world((testing::TempDir() + "no_such.map").c_str());
    Generation generation(1);
    const std::vector<MyBitString> before = generation.genomes;
    // Taken after the generation is built, so that draws made for its genomes are not blamed on
    // evaluate.
    const Rng_State rng = rng_state();

    testing::internal::CaptureStdout();
    const CEvaluation_Stats stats = world.evaluate(generation.pointers.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(rng_state(), rng);
    EXPECT_EQ(generation.genomes, before);
    EXPECT_EQ(stats.steps, 0);
}
