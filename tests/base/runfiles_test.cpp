// The run directory's files: outputs that name the run's own files by any name, files created
// without following links, and only regular files opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/runfiles.h"
#include "run_support.h"

using namespace run_support;

namespace {

// Each test starts from a directory that holds some of the run's own files, two subdirectories and
// one file, "elsewhere", that isn't the run's. Tests add the links, FIFOs and other files they
// need.
class Run_Files : public testing::Test {
protected:
    void SetUp() override
    {
        // Every file holds its own name as its text, so a later read shows whether it was replaced
        // or written through a link.
        for (const char *name : {"log", "log.old", "field.map", "run.toml", "log.lock"}) write_file(dir / name, name);
        fs::create_directory(dir.path() / "sub");
        fs::create_directory(dir.path() / "checkpoints");
        write_file(dir / "elsewhere", "elsewhere");
    }
    std::string at(const char *name) const { return (dir / name).string(); }

    Run_Dir dir;
};

}  // namespace

// A file that exists is matched whatever path leads to it, so hard links, symbolic links and ".."
// all resolve to the run's name for it. A matching last component isn't enough: "sub/log" is
// nobody's, while "checkpoints/log.40" counts though it doesn't exist yet.
TEST_F(Run_Files, OwnFilesAreKnownByIdentity)
{
    fs::create_hard_link(at("log"), at("hard-link-to-log"));
    fs::create_symlink(at("log.old"), at("link-to-log.old"));
    struct Case {
        std::string path;
        // The name relative to the run directory, or "" when the path isn't one of the run's own
        // files.
        const char *own;
    } cases[] = {
        {at("log"), "log"},
        {at("sub") + "/../log.old", "log.old"},
        {at("hard-link-to-log"), "log"},
        {at("link-to-log.old"), "log.old"},
        {at("field.map"), "field.map"},
        {at("run.toml"), "run.toml"},
        {at("log.lock"), "log.lock"},
        {at("sub") + "/../log.tmp", "log.tmp"},  // not there yet: its directory and name
        {at("stats.csv"), ""},
        {at("elsewhere"), ""},
        {at("sub") + "/log", ""},
        {at("checkpoints") + "/log.40", "checkpoints/log.40"},
        {at("checkpoints") + "/notes", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(runfiles::own_file_named(c.path, dir.path().string()), c.own) << c.path;
}

TEST_F(Run_Files, OutputsMustBeRegularFilesOtherThanTheRunsOwn)
{
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    // The target is never created, so the link itself exists while following it finds nothing.
    // That must be told apart from "new.csv", which is simply absent and accepted.
    fs::create_symlink(at("nothing"), at("dangling"));
    fs::create_symlink(at("elsewhere"), at("link-to-elsewhere"));
    struct Case {
        std::string path;
        const char *refusal;  // "" when accepted
    } cases[] = {
        {at("log"), "that is the run's own file \"log\""},
        {at("fifo"), "not a regular file"},
        {"/dev/full", "not a regular file"},
        {at("sub"), "not a regular file"},
        {at("dangling"), "a symbolic link to nothing"},
        {at("link-to-elsewhere"), ""},
        {at("new.csv"), ""},
    };
    for (const Case &c : cases) {
        const std::string message = runfiles::check_output_path("--stats", c.path, dir.path().string()).error();
        if (*c.refusal == '\0') {
            EXPECT_EQ(message, "") << c.path;
        } else {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // that the message begin with the option and the path as the user gave it.
            EXPECT_EQ(message.rfind("--stats " + c.path + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        }
    }
}

TEST_F(Run_Files, FreshFilesNeverFollowALink)
{
    // The user's own PATH.tmp, a file or a link: left as it is and never followed; and no
    // temporary file stays behind.
    fs::create_symlink(at("elsewhere"), at("out.tmp"));
    write_file(dir / "rows.csv.tmp", "the user's own\n");
    ASSERT_EQ(runfiles::write_file_atomically(at("out"), "new").error(), "");
    ASSERT_EQ(runfiles::write_file_atomically(at("rows.csv"), "rows").error(), "");
    EXPECT_EQ(read_file(dir / "elsewhere"), "elsewhere");
    // Reads the link itself rather than its target, to show that it wasn't replaced by a regular
    // file.
    EXPECT_EQ(fs::read_symlink(dir / "out.tmp"), dir / "elsewhere");
    EXPECT_EQ(read_file(dir / "rows.csv.tmp"), "the user's own\n");
    EXPECT_EQ(read_file(dir / "out"), "new");
    EXPECT_EQ(read_file(dir / "rows.csv"), "rows");
    // The trailing dot matters: the user's "out.tmp" and "rows.csv.tmp" don't contain ".tmp." and
    // pass, while a leftover with anything after ".tmp." fails.
    for (const fs::directory_entry &e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();

    // "log" already exists with the text "log", so reading back an empty file shows that the old
    // contents are gone. The descriptor belongs to the caller, who has to close it.
    const int fd = runfiles::create_fresh(at("log"));
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(read_file(dir / "log"), "");
    EXPECT_NE(runfiles::write_file_atomically("/dev/null", "x").error(), "");
}

// A plain blocking open of a FIFO waits for the other end, and nothing opens it here, so the two
// FIFO cases would hang if the open waited. The same symbolic link is refused or opened depending
// only on O_NOFOLLOW.
TEST_F(Run_Files, OnlyRegularFilesAreOpened)
{
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_symlink(at("log"), at("link"));
    struct Case {
        std::string path;
        int flags;
        const char *why;  // "" when it opens
    } cases[] = {
        {at("fifo"), O_RDONLY, "not a regular file"},
        {at("fifo"), O_WRONLY, "not a regular file"},
        {"/dev/zero", O_RDONLY, "not a regular file"},
        {at("sub"), O_RDONLY, "not a regular file"},
        {at("link"), O_RDONLY | O_NOFOLLOW, "a symbolic link"},
        {at("link"), O_RDONLY, ""},
        {at("missing"), O_RDONLY, "No such file or directory"},
    };
    for (const Case &c : cases) {
        // Declared afresh for each case, since a successful open is expected to leave it empty and
        // an earlier reason would spoil the comparison.
        std::string why;
        const int fd = runfiles::open_regular(c.path, c.flags, why);
        if (fd >= 0) close(fd);
        EXPECT_EQ(fd >= 0, *c.why == '\0') << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }
}

TEST_F(Run_Files, OneFileIsKnownByAnyOfItsNames)
{
    fs::create_hard_link(at("elsewhere"), at("hard"));
    fs::create_symlink(at("elsewhere"), at("soft"));
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {at("elsewhere"), at("hard"), true},
        {at("elsewhere"), at("soft"), true},
        {at("new.csv"), at("sub") + "/../new.csv", true},  // not there yet: its directory and name
        {"new.csv", "./new.csv", true},
        {at("new.csv"), at("sub") + "/new.csv", false},
        {at("new.csv"), at("other.csv"), false},
        {at("elsewhere"), at("elsewhere.csv"), false},
        {at("log"), at("log.old"), false},
    };
    // Asked in both orders, because the answer must not depend on which path comes first.
    for (const Case &c : cases) {
        EXPECT_EQ(runfiles::same_file_named(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(runfiles::same_file_named(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
}

TEST_F(Run_Files, ACopyCutShortReportsItsOwnError)
{
    // A copy stopped by the file size limit part way through a write: the error is the write's
    // (not whatever errno held before), and no part of the copy stays.
    const std::string big(300000, 'x');
    // Written before the limit is lowered, which would cut this file short too.
    write_file(dir / "big", big);
    struct sigaction quiet {}, previous {};
    // Going over the file size limit raises SIGXFSZ, which kills the process by default. Ignored,
    // it lets the write fail with EFBIG instead.
    quiet.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &quiet, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit drops, to 100000 of the 300000 bytes; keeping the hard limit lets an
    // unprivileged process raise the soft one again.
    rlimit small{100000, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // A stale value that the copy has to replace: returning EXDEV would mean that errno was not
    // taken from the failed write.
    errno = EXDEV;
    const int err = runfiles::copy_regular(at("big"), at("copy"));
    // The limit covers the whole process, so it is lifted before any expectation can print or the
    // next copy starts.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(err, EFBIG) << std::strerror(err);
    EXPECT_FALSE(fs::exists(dir / "copy"));

    // Without the limit, the whole file.
    ASSERT_EQ(runfiles::copy_regular(at("big"), at("copy")), 0);
    EXPECT_EQ(read_file(dir / "copy"), big);
}
