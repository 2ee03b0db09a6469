// The state file: its header (the generation and the generator's words), the exact form in which
// the run writes it, reading one for the run's reader, and the save that puts a new one in place.
// The reader itself (read_state_header, then the genome reader of CEvolution_Master) is lenient: it
// is how a foreign or hand-made state is read. A state the run wrote is always complete, so one that
// is not in the exact form has been damaged, and is refused unless the user accepts it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/runfiles.h"

class CEvolution_Master;

// "log" is not a log of messages: it is the state file, the run's one checkpoint (the generation,
// the generator's words and the 100 genomes), which a start resumes from. "log.old" holds the state
// one generation before it; "log.tmp" and "log.link" are a save's temporaries.
constexpr const char *log_name = "log";
constexpr const char *old_log_name = "log.old";
constexpr const char *tmp_name = "log.tmp";
constexpr const char *link_name = "log.link";

// Generation number and the three 16-bit words of the 48-bit generator state (w0 least significant).
struct CRun_State {
    std::uint32_t generation = 0;
    unsigned short words[3] = {1, 2, 3};
};

// Reads the four header numbers; fields that do not scan keep their values.
void read_state_header(FILE *f, CRun_State &state);
void write_state_header(FILE *f, const CRun_State &state);

// The first place where the state file text `text` leaves the form the run writes: the generation
// (0 to 2^32 - 1) and three generator words (-32768 to 32767), each a decimal number on a line of
// its own without leading zeros, then 100 lines of 1514 characters '0' or '1', then the end. "" when
// there is none, otherwise "line L: expected ..., found ...".
std::string state_text_defect(std::string_view text);

// How many bytes of a state file to read: all of them when a damaged file is read as it is;
// otherwise one more than a state in the exact form can have, among which lies the first defect
// of any longer file, so that a huge one is refused without being read whole.
std::size_t state_read_limit(bool accept_damaged);

// A state file as read for the run's reader: each byte read once, and what was checked is what
// the reader reads.
struct CState_Read {
    std::string text;         // its bytes (the first state_read_limit of them)
    bool missing = false;     // no such file
    std::string cannot_read;  // why it cannot be opened or read, or is not a regular file
    std::string defect;       // its first defect, when it is damaged
};

// Reads the state file at `path`: a regular file, opened without blocking; a symbolic link is
// refused when `follow_links` is false.
CState_Read read_state_file(const std::string &path, bool follow_links, bool accept_damaged);

// The same from `source`, the bytes of a file open for reading.
CState_Read read_state(const runfiles::CByte_Source &source, bool accept_damaged);

// The message refusing the damaged state file `path`: its defect, where the state saved before it
// is (`previous`, when that file exists), and the option that reads it as it is.
std::string damaged_state_message(const std::string &path, const std::string &defect, const std::string &previous);

// Saving a state in the current directory, in two steps. write_new_state writes the complete state
// to a fresh "log.tmp" and flushes it to disk; install_new_state then moves "log" to "log.old" and
// the new file, of `generation`, to "log", each move atomic, and flushes the directory. Each fails
// with the message to report, which says what "log" and "log.old" hold when that is not what they
// held before. discard_new_state removes a new state that is not to be installed.
CResult<void> write_new_state(const CRun_State &state, CEvolution_Master &population);
CResult<void> install_new_state(std::uint32_t generation);
void discard_new_state();
