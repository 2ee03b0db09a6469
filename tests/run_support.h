// Runs the evolve program in a temporary directory, as a user would, for the end-to-end tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/evolutionmaster.h"
#include "run/statefile.h"
#include "tools/replay.h"

namespace run_support {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

// The lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The statistics rows without their ninth column, the seconds the generation took (the one figure
// that differs between two runs of the same generations).
inline std::string stats_without_seconds(const std::string &csv)
{
    std::string out;
    for (const std::string &line : lines_of(csv)) {
        std::size_t start = 0;
        for (int k = 0; k < 8 && start != std::string::npos; ++k) start = line.find(',', start + 1);
        const std::size_t end = start == std::string::npos ? start : line.find(',', start + 1);
        out += line.substr(0, start) + (end == std::string::npos ? "" : line.substr(end)) + "\n";
    }
    return out;
}

// The fields of a CSV row; a field in double quotes may hold commas, and loses its quotes.
inline std::vector<std::string> fields_of(const std::string &row)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (char c : row) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) fields.push_back(field), field.clear();
        else field += c;
    }
    fields.push_back(field);
    return fields;
}

// The generation in the first line of a state file.
inline long long generation_of(const fs::path &state) { return std::stoll(read_file(state).substr(0, 12)); }

// Genome line `i` of the text of a state file.
inline std::string genome_line(const std::string &state, int i) { return lines_of(state).at(4 + i); }

// The state file evolve would write for this state and population, made in memory.
inline std::string state_in_memory(const CRun_State &state, CEvolution_Master &population)
{
    char *bytes = nullptr;
    std::size_t size = 0;
    FILE *f = open_memstream(&bytes, &size);
    write_state_header(f, state);
    population.print_genomes(f);
    std::fclose(f);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

struct Run_Result {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out, err;
};

struct Child_Limits {
    rlim_t file_size = RLIM_INFINITY;
    bool as_nobody = false;
    // A guard against a program that would never end: killed by SIGALRM after this long (0: never).
    unsigned guard_seconds = 0;
    const char *program = EVOLVE_BINARY;  // or ASSESS_BINARY, REPLAY_BINARY
};

// A run directory holding a copy of the small bundled map.
class Run_Dir {
public:
    explicit Run_Dir(const char *map = "small.map")
    {
        char tmpl[] = "/tmp/evolve-test-XXXXXX";
        root_ = mkdtemp(tmpl);
        dir_ = root_ / "run";
        fs::create_directory(dir_);
        fs::copy_file(fs::path(MAPS_DIR) / map, dir_ / "field.map");
    }
    ~Run_Dir() { fs::remove_all(root_); }

    const fs::path &path() const { return dir_; }
    fs::path operator/(const char *name) const { return dir_ / name; }

    // Starts evolve (or the program of `limits`) in the directory; stdout and stderr go to files beside it.
    // Another user runs a copy of the program in this directory's parent: the build directory may
    // lie where only its owner can reach (a checkout under a 0700 directory).
    pid_t start(const std::vector<std::string> &args, const Child_Limits &limits = {}) const
    {
        std::string program = limits.program;
        if (limits.as_nobody) {
            program = (root_ / fs::path(limits.program).filename()).string();
            fs::copy_file(limits.program, program, fs::copy_options::overwrite_existing);
            fs::permissions(program, fs::perms::all);
        }
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (chdir(dir_.c_str()) != 0) _exit(126);
        const int out = open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(out, 1);
        dup2(err, 2);
        rlimit lim{limits.file_size, limits.file_size};
        setrlimit(RLIMIT_FSIZE, &lim);
        if (limits.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
        alarm(limits.guard_seconds);
        std::vector<char *> argv{program.data()};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }

    // Waits for the program started as `pid` to end; after `seconds` it is killed (status -1), so
    // that a program that never ends fails the test instead of holding it.
    Run_Result finish(pid_t pid, int seconds = -1) const
    {
        int wstatus = 0;
        for (int waited = 0; seconds >= 0 && waitpid(pid, &wstatus, WNOHANG) == 0; ++waited) {
            if (waited == seconds * 100) kill(pid, SIGKILL);
            usleep(10000);
        }
        if (seconds < 0) waitpid(pid, &wstatus, 0);
        Run_Result r;
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        r.out = read_file(root_ / "stdout");
        r.err = read_file(root_ / "stderr");
        return r;
    }

    Run_Result run(const std::vector<std::string> &args, const Child_Limits &limits = {}) const
    {
        return finish(start(args, limits));
    }

    void open_to_everyone() const
    {
        fs::permissions(root_, fs::perms::all);
        fs::permissions(dir_, fs::perms::all);
    }

private:
    fs::path root_;
    fs::path dir_;
};

// A program run in this process: its exit status and what it wrote to each stream.
struct Captured_Run {
    int status = 0;
    std::string out, err;
};

// Runs the driver of program `name` (its main without the exception guard) on `args` in this
// process, its standard output and error captured.
inline Captured_Run run_in_process(const char *name, int (*driver)(int, char **), std::vector<std::string> args)
{
    args.insert(args.begin(), name);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Captured_Run r;
    r.status = driver(static_cast<int>(argv.size()), argv.data());
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// The replay program run in this process: its status and all it printed, standard output first.
inline std::pair<int, std::string> run_replay(std::vector<std::string> args)
{
    const Captured_Run r = run_in_process("replay", replay_driver, std::move(args));
    return {r.status, r.out + r.err};
}

}  // namespace run_support
