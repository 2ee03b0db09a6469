#include "checkpoints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace checkpoints {

namespace {

std::string failure(const std::string &path, const char *what, int err)
{
    return "evolve: " + path + ": " + what + ": " + std::strerror(err) + "\n";
}

// Copies "log" to `to`, a new file, flushed to disk. Returns 0 or the error number.
int copy_log(const std::string &to)
{
    const int in = open("log", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int err = out < 0 ? errno : 0;
    char buffer[1 << 16];
    for (ssize_t n; err == 0 && (n = read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0 || write(out, buffer, static_cast<std::size_t>(n)) != n) err = errno ? errno : EIO;
    }
    if (err == 0 && fsync(out) != 0) err = errno;
    if (out >= 0 && close(out) != 0 && err == 0) err = errno;
    close(in);
    return err;
}

}  // namespace

std::string prepare()
{
    if (mkdir(directory, 0777) == 0) return "";
    const int err = errno;
    struct stat st;
    if (err == EEXIST && lstat(directory, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "";
        return std::string("evolve: ") + directory + ": exists but is not a directory\n";
    }
    return failure(directory, "cannot create the directory", err);
}

std::string path_of(std::uint32_t generation) { return std::string(directory) + "/log." + std::to_string(generation); }

std::string keep(std::uint32_t generation)
{
    std::string error = prepare();
    if (!error.empty()) return error;
    const std::string path = path_of(generation);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return "";

    // "log" is never written in place (a new state replaces it by a rename), so a link to it stays
    // the state of this generation.
    const std::string tmp = path + ".tmp";
    unlink(tmp.c_str());
    if (link("log", tmp.c_str()) != 0) {
        const int err = copy_log(tmp);
        if (err != 0) {
            unlink(tmp.c_str());
            return failure(path, "the checkpoint cannot be kept", err);
        }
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
    return "";
}

}  // namespace checkpoints
