// Any bytes as a map file: the world must either load the map exactly as the byte-by-byte reading
// gives it, within the size bounds and with a free start cell, or refuse it with a message naming
// the file, and keep no half-loaded map.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/world.h"

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

// The reading of a map file, written plainly: two number lines, then `height` rows of `width` cell
// bytes, each row's rest skipped up to its newline.
struct Reference_Map {
    bool sizes_ok = false;
    long long width = 0, height = 0;
    std::vector<int> cells;
};

Reference_Map read_reference(const std::string &bytes)
{
    Reference_Map m;
    std::size_t pos = 0;
    auto number_line = [&](long long &out) {
        std::size_t start = pos;
        out = 0;
        while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
            if (out <= CWorld::max_side) out = out * 10 + (bytes[pos] - '0');
            ++pos;
        }
        const bool digits = pos > start;
        if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
        if (pos >= bytes.size() || bytes[pos] != '\n' || !digits) return false;
        ++pos;
        return out >= 1 && out <= CWorld::max_side;
    };
    if (!number_line(m.width) || !number_line(m.height) || m.width * m.height > CWorld::max_cells) return m;
    m.sizes_ok = true;
    m.cells.assign(static_cast<std::size_t>(m.width * m.height), 0);
    for (long long r = 0; r < m.height; ++r) {
        for (long long c = 0; c < m.width; ++c)
            if (pos < bytes.size() && bytes[pos++] == 'X') m.cells[static_cast<std::size_t>(r * m.width + c)] = -1;
        while (pos < bytes.size() && bytes[pos++] != '\n') {
        }
    }
    return m;
}

bool has_free_start_cell(const Reference_Map &m)
{
    for (long long r = 0; r <= (m.height > 1 ? m.height - 2 : 0); ++r)
        for (long long c = 0; c <= (m.width > 1 ? m.width - 2 : 0); ++c)
            if (m.cells[static_cast<std::size_t>(r * m.width + c)] == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The map lives in an anonymous memory file, read through its /proc path like any map file.
    const int fd = memfd_create("map", 0);
    check(fd >= 0, "memfd_create failed");
    check(write(fd, data, size) == static_cast<ssize_t>(size), "memfd write failed");
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::string bytes(reinterpret_cast<const char *>(data), size);

    CWorld world(path.c_str());
    close(fd);

    const Reference_Map ref = read_reference(bytes);
    const bool loadable = ref.sizes_ok && has_free_start_cell(ref);
    if (!loadable) {
        check(!world.load_error().empty(), "a bad map was accepted");
        check(world.load_error().rfind(path + ": ", 0) == 0, "the message does not name the file");
        check(world.get_width() == 0 && world.get_height() == 0, "a refused map left a world behind");
        return 0;
    }
    check(world.load_error().empty(), "a good map was refused");
    check(world.get_width() == ref.width && world.get_height() == ref.height, "size differs from the reading");
    for (int r = 0; r < world.get_height(); ++r)
        for (int c = 0; c < world.get_width(); ++c)
            check(world.get_map_cell(r, c) == ref.cells[static_cast<std::size_t>(r) * ref.width + c],
                  "a cell differs from the reading");
    return 0;
}
