// One command line for the programs (evolve, replay, assess). CLI11 splits the words; this layer
// gives every program the same options and words on top of it: flags, values, whole numbers and the
// settings options (--settings FILE, --set NAME=VALUE), declared once each, one translation of
// CLI11's refusals into the programs' words, and one style of help: the help text on standard
// output, or after a bad command line the problem ("PROGRAM: ..."), the synopsis (the help up to its
// first empty line) and where the whole help is, on standard error, with exit status 2.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/settings.h"

namespace commandline {

class CCommand_Line {
public:
    // `program` names the messages; `help` is the whole help text.
    CCommand_Line(std::string program, std::string help);
    ~CCommand_Line();
    CCommand_Line(const CCommand_Line &) = delete;
    CCommand_Line &operator=(const CCommand_Line &) = delete;

    // The options, checked after the command line is read in the order they are declared here.
    // A flag; a value given to it is refused.
    void flag(const char *name, bool &given);
    // A value, the last one given winning. An empty one is refused as "NAME needs WHAT" ("a file
    // name"), or as a missing value when `what` is null.
    void text(const char *name, std::string &value, const char *what = nullptr);
    // A whole number from `low` to `high`, decimal digits only, the last one given winning; `range`
    // says which in a refusal ("of at least 1", "from 0 to 2^48 - 1").
    void whole(const char *name, long long low, long long high, const char *range, long long &value);
    // --settings FILE and --set NAME=VALUE, repeatable: the settings given, the file's, then each
    // --set in order.
    void settings(std::vector<settings::CGiven> &given);

    // Reads the command line: nothing to go on, or the program's exit status when it is done, the
    // help printed (0) or the command line refused (2).
    std::optional<int> read(int argc, char **argv);

    // Whether option `name` was given.
    bool given(const char *name) const;

    // Refuses the command line with `message`, as read does; returns the exit status, 2.
    int refuse(const std::string &message) const;

private:
    struct COption;
    std::string check() const;

    std::string program, help;
    std::vector<std::unique_ptr<COption>> options;
};

// Rows of a help text: each term indented by two, its meaning beside it from column 28 on, wrapped
// below 96 columns.
std::string help_rows(const std::vector<std::pair<std::string, std::string>> &rows);

}  // namespace commandline
