#include "runfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace runfiles {

const char *const own_file_names[] = {"log", "log.old", "log.tmp", "log.link", "log.lock", "field.map", "run.toml"};
const int own_file_count = sizeof own_file_names / sizeof own_file_names[0];
const char *const lock_name = "log.lock";

namespace {

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string in_dir(const std::string &dir, const char *name) { return dir == "." ? name : dir + "/" + name; }

// The directory part of a path ("." when it has none) and its last part.
struct CPath_Parts {
    std::string parent, name;
};

CPath_Parts split_path(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(1, '.'), path};
    return {slash == 0 ? std::string(1, '/') : path.substr(0, slash), path.substr(slash + 1)};
}

// True when another descriptor of this process is open on the same lock file as `fd` and its
// open file description holds, or now takes, the lock: the parent took the lock and handed it on.
bool lock_inherited(int fd)
{
    struct stat mine;
    if (fstat(fd, &mine) != 0) return false;
    DIR *fds = opendir("/proc/self/fd");
    if (fds == nullptr) return false;
    bool held = false;
    for (const dirent *entry; !held && (entry = readdir(fds)) != nullptr;) {
        char *end = nullptr;
        const long other = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || end == entry->d_name || other == fd || other == dirfd(fds)) continue;
        struct stat st;
        held = fstat(static_cast<int>(other), &st) == 0 && same_file(st, mine) &&
               flock(static_cast<int>(other), LOCK_EX | LOCK_NB) == 0;
    }
    closedir(fds);
    return held;
}

// The process id written into the lock file, when it names a live process; 0 otherwise.
long holder_of(int fd)
{
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char *end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    if (pid <= 0 || (*end != '\n' && *end != '\0')) return 0;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? pid : 0;
}

// The directory's absolute name for messages, or the name as given.
std::string directory_name(const std::string &dir)
{
    char *resolved = realpath(dir.c_str(), nullptr);
    if (resolved == nullptr) return dir;
    std::string name = resolved;
    std::free(resolved);
    return name;
}

// The refusal of a second process in `run_dir`, naming the one at work there when `holder` is known.
std::string in_use(const std::string &run_dir, long holder)
{
    return directory_name(run_dir) + " is in use by another process" +
           (holder ? " (pid " + std::to_string(holder) + ")" : std::string()) +
           "; only one may work in a run directory at a time";
}

// The process id in the lock file at `path` (see holder_of), read without creating the file.
long holder_named_in(const std::string &path)
{
    std::string why;
    const int fd = open_regular(path, O_RDONLY | O_NOFOLLOW, why);
    if (fd < 0) return 0;
    const long holder = holder_of(fd);
    close(fd);
    return holder;
}

// A new file beside `path` under a name that no file has yet, PATH.tmp.<pid>.<n>, made as
// create_fresh makes one but without removing anything. Returns the descriptor, its name in `tmp`,
// or -1 with errno set.
int create_unique(const std::string &path, std::string &tmp)
{
    static unsigned long made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(made++);
        const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

int open_regular(const std::string &path, int flags, std::string &why)
{
    // The type first, so that a FIFO or a device is not even opened; then the descriptor's own.
    const bool follow = (flags & O_NOFOLLOW) == 0;
    struct stat st;
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0 && !S_ISREG(st.st_mode)) {
        why = S_ISLNK(st.st_mode) ? "a symbolic link" : "not a regular file";
        errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
        return -1;
    }
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        why = err == ELOOP && !follow ? "a symbolic link" : err == ENXIO ? "not a regular file" : std::strerror(err);
        errno = err;
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = "not a regular file";
        errno = EINVAL;
        return -1;
    }

    // From here on the file is read and written as any other.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

CByte_Source descriptor_source(int fd)
{
    return [fd](char *buffer, std::size_t size) { return read(fd, buffer, size); };
}

int read_bytes(const CByte_Source &source, std::string &text, std::size_t limit)
{
    char buffer[1 << 16];
    for (std::size_t done = 0; done < limit;) {
        const ssize_t n = source(buffer, std::min(sizeof buffer, limit - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

CFile_Read read_file(const std::string &path, std::size_t limit)
{
    CFile_Read read;
    std::string why;
    const int fd = open_regular(path, O_RDONLY, why);
    if (fd < 0) {
        read.missing = errno == ENOENT;
        read.error = path + ": cannot open: " + why;
        return read;
    }
    fstat(fd, &read.id);
    const int err = read_bytes(descriptor_source(fd), read.text, limit);
    close(fd);
    if (err != 0) read.error = path + ": cannot read: " + std::strerror(err);
    return read;
}

CResult<std::string> read_text(const std::string &path, std::size_t limit)
{
    CFile_Read read = read_file(path, limit);
    if (!read.error.empty()) return CResult<std::string>::failure(read.error);
    return std::move(read.text);
}

std::vector<std::string_view> text_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

FILE *fopen_regular(const std::string &path, int flags, const char *mode, std::string &why)
{
    const int fd = open_regular(path, flags, why);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, mode);
    if (f == nullptr) {
        why = std::strerror(errno);
        close(fd);
    }
    return f;
}

int create_fresh(const std::string &path)
{
    // A failed unlink (no such file, a directory) leaves the exclusive create to report it.
    unlink(path.c_str());
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
}

bool write_all(int fd, const std::string &text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // Nothing written of a non-empty piece: a write that cannot go on, whatever errno held.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int copy_regular(const std::string &from, const std::string &to)
{
    std::string why;
    const int in = open_regular(from, O_RDONLY | O_NOFOLLOW, why);
    if (in < 0) return errno;
    const int out = create_fresh(to);
    int err = out < 0 ? errno : 0;
    for (std::string piece; err == 0; piece.clear()) {
        err = read_bytes(descriptor_source(in), piece, 1 << 16);
        if (err != 0 || piece.empty()) break;
        if (!write_all(out, piece)) err = errno;
    }
    if (err == 0 && fsync(out) != 0) err = errno;
    if (out >= 0 && close(out) != 0 && err == 0) err = errno;
    close(in);
    if (err != 0 && out >= 0) unlink(to.c_str());
    return err;
}

bool append_whole(int fd, const std::string &text)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (write_all(fd, text)) return true;
    const int err = errno;
    (void)!ftruncate(fd, st.st_size);
    errno = err;
    return false;
}

bool sync_directory_of(const std::string &path)
{
    const int dir = open(split_path(path).parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    // EINVAL: a file system that has no way to flush a directory, so nothing is left to flush.
    const bool ok = fsync(dir) == 0 || errno == EINVAL;
    const int err = errno;
    close(dir);
    errno = err;
    return ok;
}

CResult<void> write_file_atomically(const std::string &path, const std::string &text)
{
    const auto failure = [](const std::string &message) { return CResult<void>::failure(message); };
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return failure(path + ": not a regular file");

    // The new content under a temporary name of its own, on disk before it takes the name.
    std::string tmp;
    const int fd = create_unique(path, tmp);
    if (fd < 0) return failure(tmp + ": cannot create: " + std::strerror(errno));
    bool ok = write_all(fd, text) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        unlink(tmp.c_str());
        return failure(path + ": cannot replace: " + std::strerror(err));
    }
    if (!ok) {
        unlink(tmp.c_str());
        return failure(path + ": cannot write: " + std::strerror(err));
    }
    if (!sync_directory_of(path))
        return failure(path + ": written, but its directory cannot be flushed to disk: " + std::strerror(errno));
    return {};
}

bool same_file_named(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    const bool a_exists = stat(a.c_str(), &sa) == 0, b_exists = stat(b.c_str(), &sb) == 0;
    if (a_exists || b_exists) return a_exists && b_exists && same_file(sa, sb);
    const CPath_Parts pa = split_path(a), pb = split_path(b);
    return pa.name == pb.name && stat(pa.parent.c_str(), &sa) == 0 && stat(pb.parent.c_str(), &sb) == 0 &&
           same_file(sa, sb);
}

std::string own_file_named(const std::string &path, const std::string &run_dir)
{
    struct stat target, dir, parent_st;
    const bool exists = stat(path.c_str(), &target) == 0;
    const CPath_Parts parts = split_path(path);
    const bool in_run_dir = stat(run_dir.c_str(), &dir) == 0 && stat(parts.parent.c_str(), &parent_st) == 0 &&
                            same_file(dir, parent_st);
    for (int i = 0; i < own_file_count; ++i) {
        // The same file under any name, or the name of one that is not there yet.
        struct stat own;
        if (exists && stat(in_dir(run_dir, own_file_names[i]).c_str(), &own) == 0 && same_file(own, target))
            return own_file_names[i];
        if (in_run_dir && parts.name == own_file_names[i]) return own_file_names[i];
    }

    // The kept checkpoints, which may be hard links to the state files of their generations.
    struct stat kept;
    const bool in_kept = parts.name.rfind("log.", 0) == 0 && stat(in_dir(run_dir, "checkpoints").c_str(), &kept) == 0 &&
                         stat(parts.parent.c_str(), &parent_st) == 0 && same_file(kept, parent_st);
    return in_kept ? "checkpoints/" + parts.name : "";
}

CResult<void> check_output_path(const char *option, const std::string &path, const std::string &run_dir)
{
    const auto refused = [&](const std::string &why) {
        return CResult<void>::failure(std::string(option) + " " + path + ": " + why, 2);
    };
    const std::string own = own_file_named(path, run_dir);
    if (!own.empty()) return refused("that is the run's own file \"" + own + "\"; give another file");
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {};
    if (stat(path.c_str(), &st) != 0) return refused("a symbolic link to nothing; give the file itself");
    if (!S_ISREG(st.st_mode)) return refused("not a regular file");
    return {};
}

CRun_Lock::~CRun_Lock()
{
    if (fd >= 0) close(fd);
    if (dir_fd >= 0) close(dir_fd);
}

CResult<void> CRun_Lock::acquire(const std::string &run_dir)
{
    path = in_dir(run_dir, lock_name);
    if (CResult<void> locked = lock_directory(run_dir); !locked) return locked;
    return lock_file(run_dir);
}

CResult<void> CRun_Lock::lock_directory(const std::string &run_dir)
{
    // A directory that cannot be opened for reading, or a file system that cannot lock one (NFS
    // locks only files open for writing): the lock file alone guards it.
    dir_fd = open(run_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0 || flock(dir_fd, LOCK_EX | LOCK_NB) == 0) return {};
    const bool taken = errno == EWOULDBLOCK;
    if (taken && lock_inherited(dir_fd)) return {};
    close(dir_fd);
    dir_fd = -1;
    if (taken) return CResult<void>::failure(in_use(run_dir, holder_named_in(path)));
    return {};
}

CResult<void> CRun_Lock::lock_file(const std::string &run_dir)
{
    const auto failure = [](const std::string &message) { return CResult<void>::failure(message); };
    // Locked, then checked to be still the file at the lock's name: one removed or replaced in
    // between would lock nothing that the next process sees.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // A regular file, never a link followed to somewhere else. Another user's lock file locks as
        // well when it can only be read; it then keeps its process id.
        std::string why;
        struct stat st;
        fd = open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW, why);
        const bool writable = fd >= 0;
        if (fd < 0 && errno == EACCES && lstat(path.c_str(), &st) == 0) fd = open_regular(path, O_RDONLY | O_NOFOLLOW, why);
        if (fd < 0) return failure(path + ": cannot use the lock file: " + why);

        // Taken here, or held already by the parent that started this process.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err != EWOULDBLOCK) return failure(path + ": cannot lock: " + std::strerror(err));
            if (!lock_inherited(fd)) {
                const long holder = holder_of(fd);
                close(fd);
                fd = -1;
                return failure(in_use(run_dir, holder));
            }
        }
        if (!held()) {
            close(fd);
            fd = -1;
            continue;
        }

        // Our process id, for the message of the next one that tries.
        const std::string pid = std::to_string(getpid()) + "\n";
        if (writable && (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())))
            return failure(path + ": cannot write the lock file: " + std::strerror(errno));
        return {};
    }
    return failure(path + ": removed or replaced again and again while being locked; try again");
}

CResult<void> CRun_Lock::held() const
{
    struct stat mine, now;
    if (fd < 0 || (fstat(fd, &mine) == 0 && lstat(path.c_str(), &now) == 0 && same_file(mine, now))) return {};
    return CResult<void>::failure(path + " was removed or replaced while this process held the lock");
}

}  // namespace runfiles
