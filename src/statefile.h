// The exact form of a state file as the run writes it, and opening one for the run's reader. The
// reader itself (read_state_header, then the genome reader of CEvolution_Master) is lenient: it is
// how a foreign or hand-made state is read. A state the run wrote is always complete, so one that
// is not in the exact form has been damaged, and is refused unless the user accepts it as it is.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The first place where the text read from `f` (from where it stands to its end) leaves the form
// the run writes: the generation (0 to 2^32 - 1) and three generator words (-32768 to 32767), each a
// decimal number on a line of its own without leading zeros, then 100 lines of 1514 characters '0'
// or '1', then the end. "" when there is none, otherwise "line L: expected ..., found ...".
std::string state_file_defect(FILE *f);
// The same for a state file's text in memory.
std::string state_text_defect(std::string_view text);

// How open_state_file went.
struct CState_Open {
    FILE *file = nullptr;     // positioned at the start; the caller closes it
    bool missing = false;     // no such file
    std::string cannot_open;  // why it cannot be opened or is not a regular file
    std::string defect;       // its first defect, when it is damaged
};

// Opens the state file at `path` for the reader: a regular file, opened without blocking; a
// symbolic link is refused when `follow_links` is false. A damaged file is closed again unless
// `accept_damaged`; `defect` says what is wrong with it either way.
CState_Open open_state_file(const std::string &path, bool follow_links, bool accept_damaged);

// The message refusing the damaged state file `path`: its defect, where the state saved before it
// is (`previous`, when that file exists), and the option that reads it as it is.
std::string damaged_state_message(const std::string &path, const std::string &defect, const std::string &previous);
