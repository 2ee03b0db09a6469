// The world's map: reading a map file, all of it checked before it replaces the current map.
#include "world.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/runfiles.h"
#include "world_cells.h"

using namespace world_cells;

namespace world_cells {

int **new_grid(int w, int h)
{
    auto **rows = static_cast<int **>(std::calloc(static_cast<std::size_t>(h), sizeof(int *)));
    auto *cells = static_cast<int *>(std::calloc(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), sizeof(int)));
    if (rows == nullptr || cells == nullptr) {
        std::free(rows);
        std::free(cells);
        return nullptr;
    }
    for (int r = 0; r < h; ++r) rows[r] = cells + static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
    return rows;
}

void free_grid(int **grid)
{
    if (grid == nullptr) return;
    std::free(grid[0]);
    std::free(grid);
}

}  // namespace world_cells

namespace {

std::string message(const char *path, const std::string &problem) { return std::string(path) + ": " + problem; }

std::string read_failure(const char *path) { return message(path, std::string("cannot read: ") + std::strerror(errno)); }

// Whether a creature can be placed: start cells are drawn from columns 0 .. w - 2 and rows
// 0 .. h - 2 (0 alone for a side of 1), and a search among walls only would never end.
bool has_free_start_cell(int **cells, int w, int h)
{
    const int last_row = h > 1 ? h - 2 : 0;
    const int last_column = w > 1 ? w - 2 : 0;
    for (int r = 0; r <= last_row; ++r)
        for (int c = 0; c <= last_column; ++c)
            if (cells[r][c] != wall) return true;
    return false;
}

// How a number line ended.
enum class Line_End { newline, malformed, read_error };

// Reads a number line: decimal digits ended by a newline, one carriage return allowed before the
// newline for maps written on other systems. `digits` receives the number's text for messages,
// without leading zeros and cut short with "..." past a dozen digits; `value` stops growing once it
// exceeds max_side, so no number of digits can overflow it.
Line_End read_number_line(FILE *file, std::string &digits, long long &value)
{
    constexpr std::size_t kept_digits = 12;
    digits.clear();
    value = 0;
    bool any_digit = false;
    bool cut = false;
    int c = std::getc(file);
    for (; c >= '0' && c <= '9'; c = std::getc(file)) {
        any_digit = true;
        if (value <= CWorld::max_side) value = value * 10 + (c - '0');
        if (digits.empty() && c == '0') continue;
        if (digits.size() < kept_digits)
            digits.push_back(static_cast<char>(c));
        else
            cut = true;
    }
    if (c == '\r') c = std::getc(file);
    if (c == EOF && std::ferror(file)) return Line_End::read_error;
    if (c != '\n' || !any_digit) return Line_End::malformed;
    if (digits.empty()) digits.push_back('0');
    if (cut) digits += "...";
    return Line_End::newline;
}

}  // namespace

CWorld::CWorld(const char *path) { read_new_map(path); }

CWorld::~CWorld()
{
    release_food_grid();
    free_grid(map);
}

// ---------------------------------------------------------------------------------------------
// Map file

void CWorld::read_new_map(const char *path)
{
    // Only a regular file: a FIFO or a device would block or never end.
    std::string why;
    FILE *file = runfiles::fopen_regular(path, O_RDONLY, "r", why);
    if (file == nullptr) {
        load_error_ = message(path, "cannot open: " + why);
        return;
    }

    // Read the whole map aside; only a good one replaces the current map.
    int new_width = 0;
    int new_height = 0;
    int **cells = nullptr;
    if (read_size(file, path, new_width, new_height)) cells = read_cells(file, path, new_width, new_height);
    std::fclose(file);
    if (cells == nullptr) return;
    if (!has_free_start_cell(cells, new_width, new_height)) {
        free_grid(cells);
        load_error_ = message(path, "every start cell is a wall");
        return;
    }

    release_food_grid();
    free_grid(map);
    map = cells;
    width = new_width;
    height = new_height;
    walls_of_map = false;
    load_error_.clear();
}

bool CWorld::read_size(FILE *file, const char *path, int &new_width, int &new_height)
{
    // The two number lines, each within the side bound.
    const char *names[2] = {"width", "height"};
    long long sides[2] = {};
    for (int line = 0; line < 2; ++line) {
        std::string digits;
        const Line_End end = read_number_line(file, digits, sides[line]);
        if (end == Line_End::read_error) {
            load_error_ = read_failure(path);
            return false;
        }
        if (end == Line_End::malformed) {
            load_error_ = message(path, "line " + std::to_string(line + 1) + ": " + names[line] +
                                            " must be decimal digits ended by a newline");
            return false;
        }
        if (sides[line] < 1 || sides[line] > max_side) {
            load_error_ = message(path, std::string(names[line]) + " " + digits + " out of range 1.." +
                                            std::to_string(max_side));
            return false;
        }
    }

    // The cell count; both sides are at most max_side, so the product fits.
    const long long cell_count = sides[0] * sides[1];
    if (cell_count > max_cells) {
        load_error_ = message(path, std::to_string(sides[0]) + " x " + std::to_string(sides[1]) + " is " +
                                        std::to_string(cell_count) + " cells, more than " + std::to_string(max_cells));
        return false;
    }
    new_width = static_cast<int>(sides[0]);
    new_height = static_cast<int>(sides[1]);
    return true;
}

int **CWorld::read_cells(FILE *file, const char *path, int new_width, int new_height)
{
    int **cells = new_grid(new_width, new_height);
    if (cells == nullptr) {
        load_error_ = message(path, "no memory for a " + std::to_string(new_width) + " x " +
                                        std::to_string(new_height) + " map");
        return nullptr;
    }

    // Row by row: the first `width` bytes are the cells, whatever they are ("X" alone is a wall; a
    // newline met early and the end of the file give free cells), then the rest of the line goes.
    for (int r = 0; r < new_height; ++r) {
        for (int c = 0; c < new_width; ++c)
            if (std::getc(file) == 'X') cells[r][c] = wall;
        for (int b = std::getc(file); b != '\n' && b != EOF; b = std::getc(file)) {
        }
    }
    if (std::ferror(file)) {
        load_error_ = read_failure(path);
        free_grid(cells);
        return nullptr;
    }
    return cells;
}
