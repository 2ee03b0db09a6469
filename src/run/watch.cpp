#include "watch.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "diversity.h"
#include "model/evolutionmaster.h"

namespace watch {

std::string duration_text(double seconds)
{
    const long long s = std::llround(std::max(seconds, 0.0));
    char text[48];
    if (s < 60) std::snprintf(text, sizeof text, "%lld s", s);
    else if (s < 3600) std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    else std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

namespace {

// A total over the trials as its mean: a whole number as it is, else to a tenth.
std::string per_trial(long long total, int trials)
{
    char text[32];
    if (total % trials == 0) std::snprintf(text, sizeof text, "%lld", total / trials);
    else std::snprintf(text, sizeof text, "%.1f", static_cast<double>(total) / trials);
    return text;
}

}  // namespace

std::string status_line(const CStatus &status, const CGeneration_Stats &s, const CDiversity &d)
{
    // The life figures as in the statistics row.
    const int n = CGeneration_Stats::creatures;
    long long total = 0;
    for (int i = 0; i < n; ++i) total += s.lifespan[i];
    const std::string trials = s.trials > 1 ? ", " + std::to_string(s.trials) + " trials" : "";
    char text[320];
    std::snprintf(text, sizeof text,
                  "generation %lu%s: life longest %s median %g mean %.1f | food %s | crashes %s | distinct %d | %.2f s",
                  static_cast<unsigned long>(status.generation), trials.c_str(), per_trial(s.lifespan[0], s.trials).c_str(),
                  s.median_lifespan(), static_cast<double>(total) / (static_cast<double>(n) * s.trials),
                  per_trial(s.food_eaten, s.trials).c_str(), per_trial(s.crashes, s.trials).c_str(), d.distinct,
                  status.seconds);
    std::string line = text;

    // What is left when the end is known.
    if (status.left == 0) line += " | the last";
    else if (status.left > 0)
        line += " | " + std::to_string(status.left) + " left, about " +
                duration_text(status.mean_seconds * static_cast<double>(status.left));
    return line + "\n";
}

std::string stop_line(bool any_saved, std::uint32_t saved)
{
    if (!any_saved)
        return "evolve: stopped before the first generation was saved; starting it again in this directory starts "
               "the same fresh run\n";
    return "evolve: stopped; \"log\" holds generation " + std::to_string(saved) +
           ": starting it again in this directory resumes from there\n";
}

namespace {

// Two buffers: the handler reads the one `ready` names while the other is being filled.
constexpr std::size_t line_capacity = 256;
char lines[2][line_capacity];
std::size_t lengths[2];
volatile sig_atomic_t ready = -1;

extern "C" void on_stop(int sig)
{
    // Only async-signal-safe calls: one write of a prepared line, then the signal again, whose
    // handler was reset to the default on entry.
    const int which = ready;
    if (which >= 0) {
        const ssize_t ignored = write(STDERR_FILENO, lines[which], lengths[which]);
        (void)ignored;
    }
    raise(sig);
}

}  // namespace

void set_stop_line(bool any_saved, std::uint32_t saved)
{
    const std::string text = stop_line(any_saved, saved);
    const int next = ready == 0 ? 1 : 0;
    lengths[next] = std::min(text.size(), line_capacity);
    std::memcpy(lines[next], text.data(), lengths[next]);
    ready = next;
}

CHeld_Stops::CHeld_Stops()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, &previous);
}

CHeld_Stops::~CHeld_Stops() { sigprocmask(SIG_SETMASK, &previous, nullptr); }

void install_stop_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_stop;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace watch
