// Any bytes as a settings file and as a run record: each reader must either take them or refuse them
// with a message naming the file, never stop or stray. What the settings reader takes must apply to
// the settings as they are checked; a record it takes must be written back as a record that reads
// back to the same text, and every setting it holds (at any generation of its history) must pass
// the checks a --set value passes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/evolutionmaster.h"
#include "model/settings.h"
#include "run/runrecord.h"

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

const std::string path = "fuzz.toml";

bool names_the_file(const std::string &error) { return error.rfind(path + ": ", 0) == 0; }

// Every setting of `s` as text must be taken again by the checks of a given value.
void check_settings(const CSettings &s)
{
    CSettings again;
    for (const settings::CSetting_Info &info : settings::table())
        check(settings::assign(again, info.name, settings::value_text(s, info.name)).empty(), "a setting held fails its check");
    check(again == s, "a setting held does not read back from its text");
    check(CEvolution_Master::rank_weights_usable(s.selection_power), "a selection power held makes weights of 0");
}

void settings_file(const std::string &bytes)
{
    std::vector<settings::CGiven> given;
    const std::string error = settings::read_settings_text(bytes, path, given);
    if (!error.empty()) {
        check(names_the_file(error), "a refused settings file is not named");
        return;
    }
    CSettings s;
    check(settings::apply_given(s, given).empty(), "a settings file taken does not apply");
    check_settings(s);
}

void record(const std::string &bytes)
{
    settings::CRun_Record r;
    const std::string error = settings::parse_record(bytes, path, r);
    if (!error.empty()) {
        check(names_the_file(error), "a refused record is not named");
        return;
    }
    check_settings(r.settings);
    for (const settings::CChange &change : r.history) check_settings(settings::settings_at(r, change.generation - 1));

    // Written back, read again and written again: the same text.
    const std::string text = settings::record_text(r);
    settings::CRun_Record back;
    check(settings::parse_record(text, path, back).empty(), "a record taken is not written back readable");
    check(settings::record_text(back) == text, "a record written back reads as another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    settings_file(bytes);
    record(bytes);
    return 0;
}
