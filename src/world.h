// The map world in which a generation lives: walls read from a map file, the food grid of the
// evaluation under way, the creatures' senses, and the evaluation that ranks a generation by the
// order in which its creatures die.
#pragma once

#include <string>

#include "MyBitString.h"

// What one evaluation measured, for the run statistics. Lifespans are in steps, in rank order:
// lifespan[0] is that of the creature that died last.
struct CEvaluation_Stats {
    static constexpr int creatures = 100;
    int lifespan[creatures] = {};
    long long steps = 0;       // creature steps simulated, all creatures together
    long long food_eaten = 0;  // food cells eaten, the start cells included
    long long crashes = 0;
};

class CWorld {
public:
    explicit CWorld(const char *path);
    ~CWorld();
    CWorld(const CWorld &) = delete;
    CWorld &operator=(const CWorld &) = delete;

    // Loads a map, replacing the current one. A file that cannot be opened leaves the current map.
    void read_new_map(const char *path);

    // Empty when the last map read can be evaluated; otherwise a message naming the file and the
    // problem (missing file, malformed number line, size out of bounds, no free start cell).
    const std::string &load_error() const { return load_error_; }

    int get_width() const { return width; }
    int get_height() const { return height; }
    int get_map_cell(int row, int column) const { return map[row][column]; }

    // Senses; they read the food grid of the evaluation under way.
    float eye(float x, float y, float direction);
    float whisker(int x, int y, float direction);

    // One generation: the genomes come back reordered, the longest-lived first.
    CEvaluation_Stats evaluate(MyBitString **genomes);

private:
    int width = 0;
    int height = 0;
    int **map = nullptr;
    int **food = nullptr;
    std::string load_error_;
};
