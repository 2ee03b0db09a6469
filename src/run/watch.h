// Watching a run from outside: the one-line status of each generation for standard error, and the
// line that says, when the run is stopped by SIGINT or SIGTERM, where it stands.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

struct CGeneration_Stats;
struct CDiversity;

namespace watch {

// What the status line of a generation says.
struct CStatus {
    std::uint32_t generation = 0;
    double seconds = 0;        // this generation, wall clock
    long long left = -1;       // generations this process still runs; -1 when it runs until stopped
    double mean_seconds = 0;   // per generation so far in this process, for the estimate of the time left
};

// "generation 12: life longest 640 median 220 mean 233.6 | food 195 | crashes 55 | distinct 97 | 1.84 s"
// followed by "| 38 left, about 1:10" (or "| the last") when the number of generations is known.
// A generation of several trials says how many ("generation 12, 5 trials: ..."), its life figures
// those of the genomes' means over them and its food and crashes those of a trial on average.
// Ends in a line feed.
std::string status_line(const CStatus &status, const CGeneration_Stats &s, const CDiversity &d);

// A duration in seconds as "42 s", "3:07" or "2:03:07".
std::string duration_text(double seconds);

// From now on SIGINT and SIGTERM write the prepared stop line to standard error, then end the
// process by the same signal with its default action, so the exit status stays the signal's.
void install_stop_handlers();

// The line the handlers write: "log" holds generation `saved` (a fresh run that saved none yet
// when `any_saved` is false). Safe to call while the handlers are installed.
void set_stop_line(bool any_saved, std::uint32_t saved);

// Holds SIGINT and SIGTERM back while it lives, so that one arriving while a new state replaces
// "log" is handled once the stop line says so.
class CHeld_Stops {
public:
    CHeld_Stops();
    ~CHeld_Stops();
    CHeld_Stops(const CHeld_Stops &) = delete;
    CHeld_Stops &operator=(const CHeld_Stops &) = delete;

private:
    sigset_t previous;
};

// The stop line itself, as the handler writes it.
std::string stop_line(bool any_saved, std::uint32_t saved);

}  // namespace watch
