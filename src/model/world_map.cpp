// The world's map: reading a map file, all of it checked before it replaces the current map.
#include "world.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/runfiles.h"
#include "world_cells.h"

using namespace world_cells;

CCell_Bytes::CCell_Bytes(std::size_t size, bool huge_pages)
{
    if (size == 0) return;
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
#ifdef MADV_HUGEPAGE
    // Only a hint: without huge pages the bytes are the same, in more pages.
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    if (huge_pages && size >= huge_page) madvise(p, size, MADV_HUGEPAGE);
#endif
    bytes_ = static_cast<unsigned char *>(p);
    size_ = size;
}

CCell_Bytes::~CCell_Bytes()
{
    if (bytes_ != nullptr) munmap(bytes_, size_);
}

CCell_Bytes &CCell_Bytes::operator=(CCell_Bytes &&other) noexcept
{
    if (this != &other) {
        if (bytes_ != nullptr) munmap(bytes_, size_);
        bytes_ = other.bytes_, size_ = other.size_;
        other.bytes_ = nullptr, other.size_ = 0;
    }
    return *this;
}

namespace {

std::string message(const char *path, const std::string &problem) { return std::string(path) + ": " + problem; }

std::string read_failure(const char *path) { return message(path, std::string("cannot read: ") + std::strerror(errno)); }

// The bits of eight bytes that are each 0 or 1, byte i as bit i.
inline unsigned pack_eight(const unsigned char *bytes)
{
    std::uint64_t x;
    std::memcpy(&x, bytes, sizeof x);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    // Byte i's bit 0 moves to bit 56 + i; no two of the product's terms meet below bit 64 but there.
    return static_cast<unsigned>((x * 0x0102040810204080ull) >> 56);
}

// A file read in blocks: the cells of a row are taken a block at a time, and the rest of a line
// is skipped by a search for its newline.
class Block_Reader {
public:
    explicit Block_Reader(FILE *file) : file(file) {}

    // Up to `count` bytes of the file from where it stands, with their number; 0 at its end.
    std::size_t take(std::size_t count, const unsigned char *&bytes)
    {
        if (next == end && !refill()) return 0;
        const std::size_t n = std::min(count, static_cast<std::size_t>(end - next));
        bytes = next;
        next += n;
        return n;
    }

    // Past the next newline, or to the end of the file.
    void skip_line()
    {
        while (next != end || refill()) {
            const auto *newline = static_cast<const unsigned char *>(std::memchr(next, '\n', end - next));
            if (newline != nullptr) {
                next = newline + 1;
                return;
            }
            next = end;
        }
    }

private:
    bool refill()
    {
        next = buffer;
        end = buffer + std::fread(buffer, 1, sizeof buffer, file);
        return end != buffer;
    }

    FILE *file;
    unsigned char buffer[1 << 16];
    const unsigned char *next = buffer;
    const unsigned char *end = buffer;
};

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

CWorld::~CWorld() = default;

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
    CCell_Bytes cells;
    if (read_size(file, path, new_width, new_height)) cells = read_cells(file, path, new_width, new_height);
    std::fclose(file);
    if (!cells) return;
    const int new_row_words = words_a_row(new_width);
    if (!has_free_start_cell(reinterpret_cast<const std::uint64_t *>(cells.data()), new_row_words, new_width,
                             new_height)) {
        load_error_ = message(path, "every start cell is a wall");
        return;
    }

    release_food_grid();
    map = std::move(cells);
    changed_walls = CCell_Bytes();
    walls = map_words();
    walls_stale = true;
    width = new_width;
    height = new_height;
    stride = new_width + 2 * margin;
    row_words = new_row_words;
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

int CWorld::words_a_row(int columns) { return 1 + (columns + margin + 63) / 64; }

bool CWorld::has_free_start_cell(const std::uint64_t *words, int words_a_row, int w, int h)
{
    const int last_row = h > 1 ? h - 2 : 0;
    const int last_column = w > 1 ? w - 2 : 0;
    for (int r = 0; r <= last_row; ++r)
        for (int c = 0; c <= last_column; ++c) {
            const std::size_t i = bit_index(r, c, words_a_row);
            if (((words[i >> 6] >> (i & 63)) & 1) == 0) return true;
        }
    return false;
}

CCell_Bytes CWorld::read_cells(FILE *file, const char *path, int new_width, int new_height)
{
    const int new_row_words = words_a_row(new_width);
    const std::size_t rows = static_cast<std::size_t>(new_height) + 2 * margin;
    CCell_Bytes cells(rows * static_cast<std::size_t>(new_row_words) * sizeof(std::uint64_t));
    if (!cells) {
        load_error_ = message(path, "no memory for a " + std::to_string(new_width) + " x " +
                                        std::to_string(new_height) + " map");
        return cells;
    }

    // The frame is blocked: the rows above and below, the word before each row and the bits after
    // its last cell.
    auto *const words = reinterpret_cast<std::uint64_t *>(cells.data());
    std::fill_n(words, margin * new_row_words, ~std::uint64_t{0});
    std::fill_n(words + (new_height + margin) * static_cast<std::size_t>(new_row_words), margin * new_row_words,
                ~std::uint64_t{0});
    const int last_word = new_width / 64;
    const std::uint64_t after_last = new_width % 64 == 0 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (new_width % 64);

    // Row by row: the first `width` bytes are the cells, whatever they are ("X" alone is a wall; a
    // newline met early and the end of the file give free cells), as bytes of 0 and 1 and then as
    // the row's bits, eight at a time; then the rest of the line goes.
    std::vector<unsigned char> row_bytes(static_cast<std::size_t>(new_row_words - 1) * 64);
    Block_Reader reader(file);
    for (int r = 0; r < new_height; ++r) {
        std::fill(row_bytes.begin(), row_bytes.end(), 0);
        const unsigned char *bytes = nullptr;
        for (std::size_t c = 0, n; c < static_cast<std::size_t>(new_width); c += n) {
            n = reader.take(static_cast<std::size_t>(new_width) - c, bytes);
            if (n == 0) break;
            for (std::size_t i = 0; i < n; ++i) row_bytes[c + i] = bytes[i] == 'X';
        }
        reader.skip_line();

        std::uint64_t *row = words + (r + margin) * static_cast<std::size_t>(new_row_words);
        row[0] = ~std::uint64_t{0};
        for (int k = 0; k + 1 < new_row_words; ++k) {
            std::uint64_t word = 0;
            for (int b = 0; b < 8; ++b) word |= static_cast<std::uint64_t>(pack_eight(&row_bytes[64 * k + 8 * b])) << (8 * b);
            if (k > last_word) word = ~std::uint64_t{0};
            if (k == last_word) word |= after_last;
            row[1 + k] = word;
        }
    }
    if (std::ferror(file)) {
        load_error_ = read_failure(path);
        return CCell_Bytes();
    }
    return cells;
}
