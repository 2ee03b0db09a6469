// The map world in which a generation lives: walls read from a map file, the food grid of the
// evaluation under way, the creatures' senses, and the evaluation that ranks a generation by the
// order in which its creatures die.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MyBitString.h"
#include "creature.h"
#include "design.h"
#include "settings.h"
#include "world_cells.h"

// What one evaluation measured, for the run statistics. The per-creature figures are in rank order:
// lifespan[0] (in steps) is that of the creature that died last.
struct CEvaluation_Stats {
    static constexpr int creatures = design::population_size;
    int lifespan[creatures] = {};
    int eaten[creatures] = {};   // food cells eaten by each, the start cell included
    int crashed[creatures] = {}; // crashes of each
    int creature[creatures] = {}; // the creature index of each, which is its genome's line in the state file
    long long steps = 0;       // creature steps simulated, all creatures together
    long long food_eaten = 0;  // food cells eaten, the start cells included
    long long crashes = 0;

    // The median life in steps (the mean of the two middle ones).
    double median_lifespan() const;
};

// Overwrites genome v with the genome that was genome creature[v], for every rank v: the genomes in
// the order of a ranking by creature index.
void put_in_rank_order(MyBitString **genomes, const int (&creature)[CEvaluation_Stats::creatures]);

// One evaluation under way: creature i carries genome i and is owned here; the death order holds
// creature indices, the first to die first. Creatures that die in the same pass enter it in index
// order.
struct CEvaluation {
    static constexpr int size = CEvaluation_Stats::creatures;

    std::array<std::unique_ptr<CCreature>, size> creatures;
    int steps_lived[size] = {};
    int eaten[size] = {};
    int crashed[size] = {};
    int death_order[size] = {};
    int deaths = 0;
    long long food_eaten = 0;
    long long crashes = 0;

    bool all_dead() const { return deaths == size; }

    // The figures in rank order: rank v is the creature that died (size - 1 - v)-th, so the
    // longest-lived comes first. Needs all_dead().
    CEvaluation_Stats figures() const;
    // Overwrites genome v with the genome of the creature of rank v and returns the figures.
    CEvaluation_Stats rank(MyBitString **genomes) const;
};

// What one creature's step came to.
struct CStep_Outcome {
    bool crashed = false;
    bool ate = false;
};

class CWorld;

// Watches an evaluation as it runs: the progress lines, the replay's recorder. It is told what
// happened after the fact and must draw no random numbers, so a watched evaluation is the same
// evaluation. Each event does nothing unless overridden.
class CEvaluation_Observer {
public:
    virtual ~CEvaluation_Observer() = default;
    // The food grid has just been scattered; no creature is placed yet.
    virtual void food_scattered(const CWorld &) {}
    // Creature `index` stands on its start cell and has eaten any food there.
    virtual void placed(int /*index*/, const CCreature &) {}
    // Creature `index` has taken a step: moved or crashed, eaten, aged.
    virtual void stepped(int /*index*/, const CCreature &, const CStep_Outcome &) {}
    // Creature `index` died in the step just reported.
    virtual void died(int /*index*/) {}
};

class CWorld {
public:
    // Largest map accepted: a side of at most max_side cells, at most max_cells cells in all.
    static constexpr int max_side = 65536;
    static constexpr long long max_cells = 1LL << 26;

    // Loads the map at `path`; a map that cannot be used leaves a 0 x 0 world (see load_error).
    explicit CWorld(const char *path);
    ~CWorld();
    CWorld(const CWorld &) = delete;
    CWorld &operator=(const CWorld &) = delete;

    // Loads a map, replacing the current one. The new map replaces the old one only when the whole
    // file is good: a file that cannot be opened or read, a malformed number line, a size out of
    // bounds or a map without a free start cell leaves the current map (or the 0 x 0 world) in
    // place untouched, and load_error says why. A successful load releases any food grid, which
    // belongs to the map it was made from.
    void read_new_map(const char *path);

    // Empty when the last read_new_map succeeded; otherwise one line naming the file and the
    // problem, e.g. "field.map: cannot open: No such file or directory". After a failed re-read the
    // message stands although the previous map is still loaded and can be evaluated: it tells the
    // caller that the map it asked for was not loaded.
    const std::string &load_error() const { return load_error_; }
    // Empty, or after a load, one line naming the file and the first line that does not read as it
    // looks (a blank, short or long row, a byte that is no printable character, rows missing at
    // the end or lines past the last row), for the programs to warn of; the map is read the same.
    const std::string &load_warning() const { return load_warning_; }

    // True when a map is loaded; every loaded map has a free start cell.
    bool evaluable() const { return width > 0; }
    // The cells of the map that are not walls.
    long long free_cells() const;

    // The settings of the evaluations from now on: the food probability and the creatures' energy
    // rules and reading of their connections' signs. The defaults until set.
    void set_settings(const CSettings &s) { settings_ = s; }
    const CSettings &settings() const { return settings_; }

    int get_width() const { return width; }
    int get_height() const { return height; }
    int get_map_cell(int row, int column) const { return bit(map_words(), row, column) ? world_cells::wall : 0; }

    // The food grid: -1 wall, 1 food, 0 empty. An evaluation makes and releases its own; tests and
    // tools may make an empty one from the map and set cells in it to exercise the senses.
    void make_food_grid();
    void release_food_grid() { food_grid = false; }
    bool has_food_grid() const { return food_grid; }
    int get_food_cell(int row, int column) const
    {
        return wall_at(row, column) ? world_cells::wall : food_at(row, column) ? world_cells::has_food : 0;
    }
    // A value other than -1 and 1 is an empty cell.
    void set_food_cell(int row, int column, int value);

    // Senses; they read the food grid, which must exist. The eye reports the nearest food in a
    // cone of 60 degrees, (9 - d) / 8 at distance d, or 0; the whisker 1 / (1 + samples hitting a
    // wall or falling outside the map) over a cone of 90 degrees and distances 1 to 4.
    float eye(float x, float y, float direction);
    float whisker(int x, int y, float direction);

    // One generation: the genomes come back reordered, the longest-lived first. A world without a
    // map returns at once with empty figures, drawing, telling and changing nothing.
    CEvaluation_Stats evaluate(MyBitString **genomes);
    // The same evaluation with the genomes left in their order: the figures say which creature, and
    // so which genome, has each rank.
    CEvaluation_Stats measure(MyBitString **genomes);

    // The steps of an evaluation, in the order evaluate runs them.
    // Makes the food grid and puts food on each free cell whose draw is below the food probability
    // (one draw per cell).
    void scatter_food();
    // Creates the creatures one by one on random free start cells with random headings; a creature
    // that starts on food eats it.
    void place_creatures(MyBitString **genomes, CEvaluation &run);
    // One creature of genome `genome` on a random free start cell with a random heading, drawn and
    // developed as place_creatures does for each; `ate` tells whether it found food there and ate it.
    std::unique_ptr<CCreature> place_creature(const MyBitString &genome, bool &ate);
    // Lets every living creature take one step, in index order, and records the deaths.
    void simulate_pass(CEvaluation &run);
    // One creature's step: sense, move, then crash (undone, with a random new heading) or eat,
    // then age.
    CStep_Outcome step(CCreature &creature);

    // The observers told of every evaluation's events, in the order they were added; none unless
    // added. Not owned: an observer is removed before it goes.
    void add_observer(CEvaluation_Observer *o) { observers.push_back(o); }
    void remove_observer(CEvaluation_Observer *o) { std::erase(observers, o); }

private:
    // The map and the walls of the food grid are bits, 1 on a wall and 0 on a free cell, set in a
    // frame of blocked cells (the cells outside the map, as the whisker counts them): `margin` rows
    // above and below, a word of 64 cells before each row and at least `margin` cells after it, to
    // the end of its last word. Row r's cells start at the second of its words: column c is bit
    // c & 63 of word (r + margin) * row_words + 1 + c / 64.
    static constexpr int margin = 5;
    static std::size_t bit_index(int row, int column, int words_a_row)
    {
        return static_cast<std::size_t>(row + margin) * static_cast<std::size_t>(words_a_row) * 64 + 64 +
               static_cast<std::ptrdiff_t>(column);
    }
    bool bit(const std::uint64_t *words, int row, int column) const
    {
        const std::size_t i = bit_index(row, column, row_words);
        return (words[i >> 6] >> (i & 63)) & 1;
    }
    const std::uint64_t *map_words() const { return reinterpret_cast<const std::uint64_t *>(map.data()); }
    // A wall of the food grid, and food, at a cell of the map.
    bool wall_at(int row, int column) const { return bit(walls, row, column); }
    bool food_at(int row, int column) const
    {
        const int bit = 64 + column;
        return (food_bits[static_cast<std::size_t>(row) * food_words + (bit >> 6)] >> (bit & 63)) & 1;
    }

    CCell_Bytes read_cells(FILE *file, const char *path, int new_width, int new_height);
    // The words of a framed row of a map `columns` cells wide.
    static int words_a_row(int columns);
    // Whether a creature can be placed on the map of these bits: start cells are drawn from columns
    // 0 .. w - 2 and rows 0 .. h - 2 (0 alone for a side of 1), and a search among walls only would
    // never end.
    static bool has_free_start_cell(const std::uint64_t *words, int words_a_row, int w, int h);
    bool read_size(FILE *file, const char *path, int &new_width, int &new_height);

    // The nearest of the distances of `distances` (a bit each) at which the eye sees food,
    // eye_range + 1 if at none: angle by angle, or, for a direction below table_direction_limit from
    // a position below certain_range, distance by distance over a table of the sweep's angles.
    int eye_sweep(float x, float y, float direction, unsigned distances) const;
    int eye_by_table(float x, float y, float direction, unsigned distances) const;

    // One angle of a sweep: the nearest distance of `distances` below `nearest` at which the eye
    // sees food (else `nearest`), and the whisker's count of samples on walls or outside; -1 when
    // the sine and cosine given, which are not libm's exact ones, cannot settle a sample's cell.
    int eye_angle(float x, float y, double sin_a, double cos_a, bool exact, unsigned distances, int nearest) const;
    int whisker_angle(int x, int y, double sin_a, double cos_a, bool exact, int first_distance) const;

    // The whisker's count, 1 plus the samples on walls or outside at the distances from
    // `first_distance` on: angle by angle, or, from a cell of the map and a direction below
    // table_direction_limit, by the boxes of cells that the samples of each distance can reach (see
    // `blocked`).
    int whisker_sweep(int x, int y, float direction, int first_distance) const;
    int whisker_by_boxes(int x, int y, float direction, int first_distance) const;
    // The blocked cells in rows r0 .. r1 and columns c0 .. c1, a box of fewer than 256 cells within
    // the frame of the map.
    int blocked_in(int r0, int r1, int c0, int c1) const;
    // The sums of the tile in tile row tr and column tc, worked out when first asked for.
    const unsigned char *tile(int tr, int tc) const
    {
        const std::size_t index = static_cast<std::size_t>(tr) * tiles_across + tc;
        return tiles[index] != nullptr ? tiles[index] : work_out_tile(index, tr, tc);
    }
    const unsigned char *work_out_tile(std::size_t index, int tr, int tc) const;

    // Forgets the whisker's index of the walls of the food grid, for the walls it has now.
    void index_walls();
    // The clearance of a cell of the map: the largest reach, up to 4, such that every cell within
    // that many rows and columns is inside the map and free. Whisker samples nearer than it cannot
    // count, and a whisker with a clearance of 4 reads 1 without sampling.
    int clearance_at(int x, int y) const;

    // Where the food is, a bit per cell, for the eye's first look. Each row's bits sit between a
    // word of zeros on either side.
    void mark_food(int row, int column, bool has);
    void eat_food(int row, int column);
    // The distances at which an eye sweep from (x, y) towards `direction` could see food, a bit
    // each (bit d for distance d): those from the nearest to the farthest point of some food cell
    // within reach of the cone. `seen` tells whether some sample at the nearest of them certainly
    // falls on food (see sure_sample), which makes it the eye's distance.
    unsigned eye_distances(float x, float y, float direction, bool &seen) const;
    static void cone_cells(double origin, double low, double high, double f_low, double f_high, double phase, int *cells);

    int width = 0;
    int height = 0;
    int stride = 0;     // cells of a row with `margin` cells of frame on either side, as the tiles take them
    int row_words = 0;  // words of a row with its frame
    CCell_Bytes map;    // the walls as read
    // The food grid is its walls and its food. Its walls are the map's unless set_food_cell has
    // changed one: then they are a copy of their own, until the next grid has the map's again.
    // Every sense and every crash reads them.
    CCell_Bytes changed_walls;
    const std::uint64_t *walls = nullptr;  // the map's, or changed_walls
    bool food_grid = false;
    // The whisker's index of the walls: for each tile of tile_side x tile_side cells of the framed
    // grid, the sums of its blocked cells over the boxes from the tile's first corner, modulo 256
    // (tile_side + 1 a row, a first row and column of zeros); four of them give the count in any
    // box of fewer than 256 cells within the tile. A tile is worked out when a whisker first asks
    // for a box in it, so a large map's tiles that no creature comes near cost nothing.
    static constexpr int tile_side = 128;
    static constexpr std::size_t tile_size = (tile_side + 1) * (tile_side + 1);
    int tiles_across = 0;
    mutable CCell_Bytes tile_sums;  // tile by tile, row by row; a page mapped only once touched
    mutable std::vector<const unsigned char *> tiles;  // each tile's sums once worked out, else null
    bool walls_stale = true;
    static constexpr int food_window = 9;
    int food_words = 0;                   // words of one row of food_bits, its two zero words included
    std::vector<std::uint64_t> food_bits;  // height rows of food_words; column c at bit 64 + c
    std::string load_error_, load_warning_;
    std::vector<CEvaluation_Observer *> observers;
    CSettings settings_;
};
