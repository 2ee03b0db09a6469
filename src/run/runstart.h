// The start of a run in the current directory, up to its first generation: the state file "log"
// read (or a fresh population drawn), and the settings settled against the run record "run.toml":
// a fresh start begins the record, a resume goes on with the record's settings, and a setting or a
// map that differs from it is refused unless it is to be recorded as a change. Nothing is written
// or printed: the start says what to print once it goes ahead, and whether to write the record.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "model/settings.h"
#include "runloader.h"
#include "runrecord.h"

// What a start is asked for.
struct CStart_Options {
    long long seed = -1;                  // a fresh start's generator state; -1 for the default start
    bool accept_damaged_log = false;      // read a damaged "log" as it is
    std::vector<settings::CGiven> given;  // the settings given, in order (a settings file, then --set)
    bool change = false;                  // go on with settings or a map that differ from the record
};

// A start ready to go ahead.
struct CStart {
    bool resumed = false;          // from a "log"
    CLoaded_Run run;
    settings::CRun_Record record;  // with the settings of the run
    bool write_record = false;     // the record is new or has changed
    std::string notes;             // what to say on standard error as the start goes ahead
};

// Prepares the start of the run in the current directory. Fails with the text to print (each line
// ended) and the exit status.
CResult<CStart> prepare_start(const CStart_Options &options);
