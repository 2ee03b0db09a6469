#include "statefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/runfiles.h"
#include "model/evolutionmaster.h"

namespace {

constexpr int header_lines = 4;

// The bytes of a state file's text, one at a time.
struct CText_Source {
    std::string_view text;
    std::size_t at = 0;
    int get() { return at < text.size() ? static_cast<unsigned char>(text[at++]) : EOF; }
};

// A byte, or the end of the file, as a message shows it.
std::string describe(int c)
{
    if (c == EOF) return "end of file";
    if (c == '\n') return "a line feed";
    if (c == '\r') return "a carriage return";
    if (std::isprint(c)) return std::string("'") + static_cast<char>(c) + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02x", c);
    return text;
}

std::string at_line(int line, const std::string &expected, const std::string &found)
{
    return "line " + std::to_string(line) + ": expected " + expected + ", found " + found;
}

// Checks one header line: an optional minus sign when `low` is negative, digits without a leading
// zero, a value in [low, high], a line feed.
std::string header_defect(CText_Source &f, int line, long long low, long long high, const char *what)
{
    const std::string expected =
        std::string(what) + ", a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
        " on a line of its own";
    std::string text;
    int c = f.get();
    if (c == '-' && low < 0) {
        text += '-';
        c = f.get();
    }
    // More digits than the bound has cannot be in range; reading stops there.
    for (; c >= '0' && c <= '9' && text.size() <= 11; c = f.get()) text += static_cast<char>(c);
    const std::size_t digits_at = text[0] == '-' ? 1 : 0;
    const std::size_t digits = text.size() - digits_at;
    if (digits == 0) return at_line(line, expected, text.empty() ? describe(c) : "'-' then " + describe(c));
    if (digits > 11 || (digits > 1 && text[digits_at] == '0') || text == "-0")
        return at_line(line, expected, "'" + text + "'");
    const long long value = std::stoll(text);
    if (value < low || value > high) return at_line(line, expected, "'" + text + "'");
    if (c != '\n') return at_line(line, "a line feed after '" + text + "'", describe(c));
    return "";
}

std::string defect_of(CText_Source &f)
{
    // The header: the generation, then the three generator words.
    std::string defect = header_defect(f, 1, 0, 4294967295LL, "the generation");
    for (int line = 2; defect.empty() && line <= header_lines; ++line)
        defect = header_defect(f, line, -32768, 32767, "a generator word");
    if (!defect.empty()) return defect;

    // The genomes, each a line of exactly 1514 characters '0' or '1'.
    constexpr int genomes = CEvolution_Master::population_size;
    constexpr int length = CEvolution_Master::genome_length;
    for (int g = 0; g < genomes; ++g) {
        const int line = header_lines + 1 + g;
        int c = 0;
        for (int k = 0; k < length; ++k) {
            c = f.get();
            if (c == '0' || c == '1') continue;
            const std::string expected = "genome " + std::to_string(g) + " of " + std::to_string(genomes) + ", " +
                                         std::to_string(length) + " characters '0' or '1'";
            if (c == '\n' || (c == EOF && k > 0))
                return at_line(line, expected, describe(c) + " after " + std::to_string(k) + " characters");
            if (c == EOF) return at_line(line, expected, "end of file");
            return at_line(line, expected, describe(c) + " at character " + std::to_string(k + 1));
        }
        c = f.get();
        if (c != '\n')
            return at_line(line, "a line feed after " + std::to_string(length) + " characters '0' or '1'", describe(c));
    }

    // Nothing after the last genome.
    const int c = f.get();
    if (c != EOF) return at_line(header_lines + genomes + 1, "the end of the file", describe(c));
    return "";
}

std::string error_text(const char *what, int err) { return std::string("*** ") + what + ": " + std::strerror(err) + "\n"; }

// Moves the current "log", if any, to "log.old" by linking it under a temporary name and renaming
// that over "log.old": "log.old" is always either the old or the new complete file. `rotated` tells
// whether "log.old" was replaced.
std::string rotate_log(bool &rotated)
{
    rotated = false;
    unlink(link_name);
    if (link(log_name, link_name) != 0) {
        if (errno == ENOENT) return "";  // first generation of a fresh run: nothing to keep
        // A file system without hard links: a copy, flushed to disk.
        if (const int err = runfiles::copy_regular(log_name, link_name); err != 0)
            return error_text("log file could not be copied to log.old", err);
    }
    if (rename(link_name, old_log_name) != 0) return error_text("log.old could not be replaced", errno);
    rotated = true;
    return "";
}

}  // namespace

void read_state_header(FILE *f, CRun_State &state)
{
    unsigned long generation = state.generation;
    short words[3] = {static_cast<short>(state.words[0]), static_cast<short>(state.words[1]),
                      static_cast<short>(state.words[2])};
    // The result of the scan is not examined: what did not scan keeps its value.
    (void)!std::fscanf(f, "%lu\n%hi\n%hi\n%hi\n", &generation, &words[0], &words[1], &words[2]);
    state.generation = static_cast<std::uint32_t>(generation);
    for (int i = 0; i < 3; ++i) state.words[i] = static_cast<unsigned short>(words[i]);
}

void write_state_header(FILE *f, const CRun_State &state)
{
    std::fprintf(f, "%lu\n%hi\n%hi\n%hi\n", static_cast<unsigned long>(state.generation),
                 static_cast<short>(state.words[0]), static_cast<short>(state.words[1]),
                 static_cast<short>(state.words[2]));
}

std::string state_text_defect(std::string_view text)
{
    CText_Source source{text};
    return defect_of(source);
}

std::size_t state_read_limit(bool accept_damaged)
{
    // The longest header, each number at the end of its range, then the genome lines.
    constexpr std::size_t longest = sizeof "4294967295\n" - 1 + 3 * (sizeof "-32768\n" - 1) +
                                    std::size_t{CEvolution_Master::population_size} * (CEvolution_Master::genome_length + 1);
    return accept_damaged ? SIZE_MAX : longest + 1;
}

CState_Read read_state(const runfiles::CByte_Source &source, bool accept_damaged)
{
    CState_Read result;
    if (const int err = runfiles::read_bytes(source, result.text, state_read_limit(accept_damaged)); err != 0) {
        result.text.clear();
        result.cannot_read = std::string("cannot be read: ") + std::strerror(err);
        return result;
    }
    result.defect = state_text_defect(result.text);
    return result;
}

CState_Read read_state_file(const std::string &path, bool follow_links, bool accept_damaged)
{
    std::string why;
    const int fd = runfiles::open_regular(path, O_RDONLY | (follow_links ? 0 : O_NOFOLLOW), why);
    if (fd < 0) {
        CState_Read result;
        result.missing = errno == ENOENT;
        if (!result.missing) result.cannot_read = why;
        return result;
    }
    CState_Read result = read_state(runfiles::descriptor_source(fd), accept_damaged);
    close(fd);
    return result;
}

std::string damaged_state_message(const std::string &path, const std::string &defect, const std::string &previous)
{
    struct stat st;
    const bool kept = !previous.empty() && stat(previous.c_str(), &st) == 0;
    return path + " is damaged: " + defect + "; " +
           (kept ? "the state saved one generation before it is " + previous + " ('mv " + previous + " " + path +
                       "' resumes from there), or "
                 : std::string()) +
           "--accept-damaged-log reads it as it is";
}

CResult<void> write_new_state(const CRun_State &state, CEvolution_Master &population)
{
    // A new file of our own: a leftover one, another user's or a link is removed, never written through.
    const int fd = runfiles::create_fresh(tmp_name);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!f) {
        const int err = errno;
        if (fd >= 0) close(fd);
        return CResult<void>::failure(error_text((std::string("log file could not be opened for writing: ") + tmp_name).c_str(), err));
    }
    write_state_header(f, state);
    population.print_genomes(f);
    if (std::fflush(f) != 0 || std::ferror(f) || fsync(fileno(f)) != 0) {
        const int err = errno;
        std::fclose(f);
        unlink(tmp_name);
        return CResult<void>::failure(error_text("log file could not be written", err));
    }
    if (std::fclose(f) != 0) {
        const int err = errno;
        unlink(tmp_name);
        return CResult<void>::failure(error_text("log file could not be written", err));
    }
    return {};
}

CResult<void> install_new_state(std::uint32_t generation)
{
    // Keep the previous state as "log.old", then put the new one in place.
    bool rotated = false;
    std::string error = rotate_log(rotated);
    if (error.empty() && rename(tmp_name, log_name) != 0) {
        error = error_text("log file could not be replaced", errno);
        // "log.old" was replaced already: say which generation each file holds now.
        if (rotated)
            error.insert(error.size() - 1, "; log and log.old both hold generation " + std::to_string(generation - 1) +
                                               ", and generation " + std::to_string(generation) +
                                               " was not saved (it runs again at the next start)");
    }
    if (!error.empty()) {
        unlink(tmp_name);
        return CResult<void>::failure(error);
    }
    if (!runfiles::sync_directory_of(log_name)) {
        error = error_text("the run directory could not be flushed to disk", errno);
        error.insert(error.size() - 1, "; log holds generation " + std::to_string(generation) +
                                           " but may not survive a crash of the system");
        return CResult<void>::failure(error);
    }
    return {};
}

void discard_new_state() { unlink(tmp_name); }
