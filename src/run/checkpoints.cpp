#include "checkpoints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/runfiles.h"
#include "statefile.h"

namespace checkpoints {

namespace {

CResult<void> failure(const std::string &path, const std::string &what)
{
    return CResult<void>::failure("evolve: " + path + ": " + what + "\n");
}

CResult<void> failure(const std::string &path, const char *what, int err)
{
    return failure(path, std::string(what) + ": " + std::strerror(err));
}

}  // namespace

CResult<void> prepare()
{
    if (mkdir(directory, 0777) == 0) return {};
    const int err = errno;
    struct stat st;
    if (err == EEXIST && lstat(directory, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return failure(directory, "exists but is not a directory");
    }
    return failure(directory, "cannot create the directory", err);
}

std::string path_of(std::uint32_t generation) { return std::string(directory) + "/log." + std::to_string(generation); }

CResult<void> keep(std::uint32_t generation)
{
    if (CResult<void> prepared = prepare(); !prepared) return prepared;
    const std::string path = path_of(generation);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) return {};
        return failure(path, std::string(S_ISLNK(st.st_mode) ? "a symbolic link" : "not a regular file") +
                                 ", so the state of generation " + std::to_string(generation) +
                                 " cannot be kept under that name; move it away");
    }

    // "log" is never written in place (a new state replaces it by a rename), so a link to it stays
    // the state of this generation.
    const std::string tmp = path + ".tmp";
    unlink(tmp.c_str());
    if (link(log_name, tmp.c_str()) != 0) {
        // A file system without hard links: a copy, flushed to disk.
        if (const int err = runfiles::copy_regular(log_name, tmp); err != 0)
            return failure(path, "the checkpoint cannot be kept", err);
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        return failure(path, "the checkpoint cannot be kept", err);
    }
    // The new name on disk too.
    const int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return {};
}

}  // namespace checkpoints
