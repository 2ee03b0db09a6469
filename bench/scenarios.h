// The pinned scenarios of bench/scenarios.txt: runs from a bundled population on a bundled map whose
// state file after a number of generations is known by its hash. The golden tests, bench/generation
// and the profile step of the build all run this one list, so a benchmark always measures a program
// that computes the pinned result.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scenarios {

struct Scenario {
    std::string name;
    std::string map;    // relative to the source tree
    std::string state;  // relative to the source tree
    int generations = 0;
    std::uint64_t hash = 0;  // FNV-1a of the state file after the generations
};

// FNV-1a, 64 bits, of a file's bytes.
inline std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// The list at `path`: one scenario a line, "name map state generations hash" (the hash in
// hexadecimal); blank lines and lines starting with '#' are skipped. Throws on a malformed line.
inline std::vector<Scenario> read(const std::string &path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open");
    std::vector<Scenario> list;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Scenario s;
        std::string hash, rest;
        if (!(fields >> s.name >> s.map >> s.state >> s.generations >> hash) || (fields >> rest) || s.generations < 1 ||
            hash.find_first_not_of("0123456789abcdef") != std::string::npos || hash.size() != 16)
            throw std::runtime_error(path + ": line " + std::to_string(number) +
                                     ": expected name, map, state, generations and a hash of 16 hex digits");
        s.hash = std::stoull(hash, nullptr, 16);
        list.push_back(s);
    }
    if (list.empty()) throw std::runtime_error(path + ": no scenario");
    return list;
}

}  // namespace scenarios
