// Safe handling of a run directory's files: opening only regular files and never blocking on a
// FIFO or a device, reading them whole and splitting their lines, creating files without following
// links, the lock that keeps one process per run directory, and the check that an output named on
// the command line is none of the run's own files.
#pragma once

#include <sys/stat.h>

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace runfiles {

// The files of a run directory that no output option may name: the state files and their
// temporaries, the lock, the map and the run record.
extern const char *const own_file_names[];
extern const int own_file_count;

// The lock file beside "log".
extern const char *const lock_name;

// Opens `path` with open(2) `flags` only when it is a regular file: the type is checked before the
// open and again on the descriptor, and the open itself never blocks (O_NONBLOCK, cleared after).
// Returns the descriptor, or -1 with `why` set to the reason ("not a regular file" or strerror), and
// errno to the error (ENOENT for a missing file).
int open_regular(const std::string &path, int flags, std::string &why);

// Where bytes come from, as read(2) gives them: up to `size` bytes into `buffer`; the count, 0 at
// the end, or -1 with errno set. A test stands in for a file with one.
using CByte_Source = std::function<ssize_t(char *buffer, std::size_t size)>;

// The source reading the open descriptor `fd`.
CByte_Source descriptor_source(int fd);

// Appends to `text` what `source` gives, up to its end or `limit` bytes, each byte read once.
// Returns 0, or the error number of the read that failed.
int read_bytes(const CByte_Source &source, std::string &text, std::size_t limit = SIZE_MAX);

// A regular file as read_file reads it.
struct CFile_Read {
    std::string text;       // its bytes (the first `limit` of them)
    struct stat id {};      // its identity
    bool missing = false;   // there is no such file (and `error` says so)
    std::string error;      // "" or the message naming the file: it cannot be opened or read
};

// Reads the regular file at `path`, the whole file or its first `limit` bytes, opened as
// open_regular opens it.
CFile_Read read_file(const std::string &path, std::size_t limit = SIZE_MAX);

// The same for a file that must be there: its bytes, or the message naming the file.
CResult<std::string> read_text(const std::string &path, std::size_t limit = SIZE_MAX);

// The lines of a text, each without its line feed and a carriage return before it; a last line
// without a line feed counts, an empty end after the last line feed does not.
std::vector<std::string_view> text_lines(std::string_view text);

// The same as a stdio stream of mode `mode` ("r", "a", ...).
FILE *fopen_regular(const std::string &path, int flags, const char *mode, std::string &why);

// Creates `path` afresh for writing: whatever is there by that name (a leftover file, another
// user's file, a symbolic link) is unlinked first, and the new file is made with
// O_CREAT | O_EXCL | O_NOFOLLOW, so no link is ever followed. Returns the descriptor or -1, errno set.
int create_fresh(const std::string &path);

// Writes all of `text` to `fd`, going on after a short write. False with errno set to the error of
// the write that failed.
bool write_all(int fd, const std::string &text);

// Copies the regular file `from` (never through a link) to `to`, a new file (see create_fresh),
// flushed to disk. Returns 0 or the error number of the step that failed; a failed copy is removed.
int copy_regular(const std::string &from, const std::string &to);

// Appends `text` to the file open for appending at `fd` as one piece: a write that fails part way
// (a full disk, a file size limit) is cut off again, so that no partial line stays. False with errno
// set to the failure.
bool append_whole(int fd, const std::string &text);

// Flushes the directory that holds `path` to disk. False with errno set when that fails.
bool sync_directory_of(const std::string &path);

// Writes `text` to `path` as one step: into a new temporary file beside it under a name of its own
// (PATH.tmp.<pid>.<n>, never one that is there already), flushed to disk, then renamed over `path`
// and the directory flushed. Fails with a message naming the file.
CResult<void> write_file_atomically(const std::string &path, const std::string &text);

// Whether the paths `a` and `b` name one file: the same device and inode, or for files not there
// yet the same directory and name.
bool same_file_named(const std::string &a, const std::string &b);

// Which of the run's own files in `run_dir` `path` names, compared by identity (device and inode;
// for a file not there yet, the identity of its directory and its name), or which kept checkpoint
// ("checkpoints/log.<g>"): "" when none.
std::string own_file_named(const std::string &path, const std::string &run_dir);

// Checks the output file `path` given with `option` for a program working on `run_dir`: it must not
// be one of the run's own files, and if it exists (or is a link) it must lead to a regular file.
// Fails with the message refusing it, a wrong command line (status 2).
CResult<void> check_output_path(const char *option, const std::string &path, const std::string &run_dir);

// An exclusive lock on the run directory, held while the object lives: flock on the directory
// itself, which no deleted file can undo, and on the lock file beside "log", which holds the
// holder's process id (and alone guards a file system that cannot lock a directory). A lock
// inherited from the parent process (a sweep that holds it while it runs the program) counts as
// held.
class CRun_Lock {
public:
    CRun_Lock() = default;
    ~CRun_Lock();
    CRun_Lock(const CRun_Lock &) = delete;
    CRun_Lock &operator=(const CRun_Lock &) = delete;

    // Takes the lock of `run_dir` without waiting. Fails with the message: the directory is in use
    // (naming the other process when its id is known), or the lock file cannot be used.
    CResult<void> acquire(const std::string &run_dir);

    // Succeeds while the lock file is still the one locked; otherwise (removed, or replaced by
    // another file) fails with the message saying so: another process may then have taken the
    // directory.
    CResult<void> held() const;

private:
    // Locks the directory; fails with the message when another process holds it.
    CResult<void> lock_directory(const std::string &run_dir);
    // Locks the lock file at `path`; fails with the message.
    CResult<void> lock_file(const std::string &run_dir);

    std::string path;
    int fd = -1;
    int dir_fd = -1;
};

}  // namespace runfiles
