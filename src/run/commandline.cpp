/*
 * Turns a program's declared options into checked values. Each declaration adds a record pointing
 * at the caller's variable, so declarations come before read, and the variables have to live until
 * it returns. read builds a CLI11 parser from the records, lets it split the words, copies the
 * counts back and calls check, which judges the values. A refusal from either stage goes through
 * refuse, which prints it and gives the exit status.
 */
#include "commandline.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <CLI/CLI.hpp>

#include "runrecord.h"

namespace commandline {

struct CCommand_Line::COption {
    enum class Kind { flag, text, whole, settings };
    COption(Kind kind, const char *name) : kind(kind), name(name) {}

    Kind kind;
    const char *name;
    bool *flag = nullptr;
    std::string *text = nullptr;
    const char *what = nullptr;  // a text's refusal when empty
    long long *number = nullptr;
    long long low = 0, high = 0;
    const char *range = nullptr;
    std::vector<settings::CGiven> *given = nullptr;

    // As read.
    std::size_t count = 0;
    std::string raw;  // a whole number's text, the settings file's name
    std::vector<std::string> sets;
};

namespace {

// A whole number in [low, high], decimal digits only.
bool parse_number(const std::string &text, long long low, long long high, long long &out)
{
    // strtoll would skip leading blanks and take a sign; asking for a digit first shuts out " 5",
    // "+5" and "-5", whatever the range.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char *end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    // errno catches overflow, *end trailing text as in "12x". `out` is already written here, so it
    // may hold an out-of-range number when the result is false.
    return errno == 0 && *end == '\0' && out >= low && out <= high;
}

// What CLI11 refuses, in the programs' words: an option without its value, a flag given one.
std::string refusal(const CLI::ParseError &e)
{
    const std::string what = e.what();
    // The name is cut at the first colon or space: a message starting "quiet was given" leaves
    // "quiet", which then gains its dashes.
    std::string name = what.substr(0, what.find_first_of(": "));
    if (name.rfind("--", 0) != 0) name = "--" + name;
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) == nullptr) return what;
    if (what.find("flag override") != std::string::npos) return "option '" + name + "' takes no value";
    return "option '" + name + "' needs a value";
}

}  // namespace

CCommand_Line::CCommand_Line(std::string program, std::string help) : program(std::move(program)), help(std::move(help)) {}

// Defined here, where COption is complete: unique_ptr needs the full type to delete a record, and
// the header only declares it.
CCommand_Line::~CCommand_Line() = default;

void CCommand_Line::flag(const char *name, bool &given)
{
    COption &o = *options.emplace_back(std::make_unique<COption>(COption::Kind::flag, name));
    o.flag = &given;
}

void CCommand_Line::text(const char *name, std::string &value, const char *what)
{
    COption &o = *options.emplace_back(std::make_unique<COption>(COption::Kind::text, name));
    o.text = &value;
    o.what = what;
}

void CCommand_Line::whole(const char *name, long long low, long long high, const char *range, long long &value)
{
    COption &o = *options.emplace_back(std::make_unique<COption>(COption::Kind::whole, name));
    o.number = &value;
    o.low = low;
    o.high = high;
    o.range = range;
}

void CCommand_Line::settings(std::vector<settings::CGiven> &given)
{
    COption &o = *options.emplace_back(std::make_unique<COption>(COption::Kind::settings, "--settings"));
    o.given = &given;
}

std::optional<int> CCommand_Line::read(int argc, char **argv)
{
    CLI::App app;
    // Drops CLI11's built-in help, so that --help is a plain flag and the program's own text is
    // printed.
    app.set_help_flag();
    app.allow_extras();
    bool asked_for_help = false;
    app.add_flag("--help,-h", asked_for_help);
    const auto last = CLI::MultiOptionPolicy::TakeLast;
    std::vector<std::pair<COption *, CLI::Option *>> bound;
    for (const std::unique_ptr<COption> &o : options) {
        switch (o->kind) {
        case COption::Kind::flag:
            bound.emplace_back(o.get(), app.add_flag(o->name, *o->flag)->disable_flag_override());
            break;
        case COption::Kind::text:
            bound.emplace_back(o.get(), app.add_option(o->name, *o->text)->multi_option_policy(last));
            break;
        case COption::Kind::whole:
            // Taken as text, so that parse_number, not CLI11's conversion, decides what counts as
            // a number.
            bound.emplace_back(o.get(), app.add_option(o->name, o->raw)->multi_option_policy(last));
            break;
        case COption::Kind::settings:
            bound.emplace_back(o.get(), app.add_option("--settings", o->raw)->multi_option_policy(last));
            // One word per --set; otherwise the vector would also take the words after it. This
            // option is not in `bound`, so given("--set") stays false.
            app.add_option("--set", o->sets)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            break;
        }
    }
    std::string refused;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        refused = refusal(e);
    }
    // Help goes ahead of the leftover words and of check, so "--help --bogus" prints the help and
    // returns 0.
    if (asked_for_help) {
        std::fputs(help.c_str(), stdout);
        return 0;
    }
    if (refused.empty() && !app.remaining().empty()) refused = "unknown option '" + app.remaining().front() + "'";
    for (auto &[option, cli] : bound) option->count = cli->count();
    if (refused.empty()) refused = check();
    if (!refused.empty()) return refuse(refused);
    return std::nullopt;
}

std::string CCommand_Line::check() const
{
    for (const std::unique_ptr<COption> &o : options) {
        // An option not given keeps the caller's default unjudged. Settings go on at count 0,
        // because that count covers --settings alone and there may still be --set words.
        if (o->count == 0 && o->kind != COption::Kind::settings) continue;
        switch (o->kind) {
        case COption::Kind::flag:
            break;
        case COption::Kind::text:
            if (!o->text->empty()) break;
            return o->what != nullptr ? std::string(o->name) + " needs " + o->what
                                      : std::string("option '") + o->name + "' needs a value";
        case COption::Kind::whole:
            if (!parse_number(o->raw, o->low, o->high, *o->number))
                return std::string(o->name) + " needs a whole number " + o->range + ", not '" + o->raw + "'";
            break;
        case COption::Kind::settings:
            if (o->count > 0)
                if (CResult<void> read = settings::read_settings_file(o->raw, *o->given); !read) return read.error();
            for (const std::string &set : o->sets)
                if (const std::string error = settings::parse_set_option(set, *o->given); !error.empty()) return error;
            break;
        }
    }
    return "";
}

bool CCommand_Line::given(const char *name) const
{
    for (const std::unique_ptr<COption> &o : options)
        if (std::strcmp(o->name, name) == 0) return o->count > 0;
    return false;
}

int CCommand_Line::refuse(const std::string &message) const
{
    // Keeps the first line feed of the pair: "usage: x\n\n..." has end = 8 and yields "usage:
    // x\n", and the format's own line feed then makes an empty line before the hint. Without an
    // empty line the whole help is shown.
    const std::size_t end = help.find("\n\n");
    const std::string synopsis = help.substr(0, end == std::string::npos ? end : end + 1);
    std::fprintf(stderr, "%s: %s\n%s\n(%s --help describes every option)\n", program.c_str(), message.c_str(),
                 synopsis.c_str(), program.c_str());
    return 2;
}

std::string help_rows(const std::vector<std::pair<std::string, std::string>> &rows)
{
    constexpr std::size_t indent = 28, width = 96;
    std::string text;
    for (const auto &[term, meaning_text] : rows) {
        std::string line = "  " + term;
        // Pads to column 28, or by a single space when the term already reaches that far.
        line.resize(std::max(line.size() + 1, indent), ' ');
        std::string meaning = meaning_text;
        while (line.size() + meaning.size() > width) {
            // With 28 columns used, the search starts at position 68; a space there leaves 68
            // characters of text, filling the line to exactly 96. The space itself is dropped.
            const std::size_t cut = meaning.rfind(' ', width - line.size());
            text += line + meaning.substr(0, cut) + "\n";
            meaning = meaning.substr(cut + 1);
            line.assign(indent, ' ');
        }
        text += line + meaning + "\n";
    }
    return text;
}

}  // namespace commandline
