#include "rowfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/runfiles.h"
#include "lineage.h"
#include "statistics.h"

namespace rowfiles {

namespace {

std::string failure(const std::string &path) { return "evolve: " + path + ": " + std::strerror(errno) + "\n"; }

// Drops the rows whose first field is past `last` (for statistics and champions the generation in
// "log", `generation`; for the lineage the last id it accounts for): they were written for a state
// that never replaced "log", and the generation runs again. A partial last row, cut off as it was
// written, goes too. Returns "" or the message.
std::string drop_rows_past(const std::string &path, std::uint32_t generation, unsigned long long last)
{
    std::string why;
    FILE *in = runfiles::fopen_regular(path, O_RDONLY, "r", why);
    if (!in) return errno == ENOENT ? "" : path + ": " + why;
    std::string kept, line;
    int dropped = 0;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        line += static_cast<char>(c);
        if (c != '\n') continue;
        const bool row = line[0] >= '0' && line[0] <= '9';
        if (row && std::strtoull(line.c_str(), nullptr, 10) > last) ++dropped; else kept += line;
        line.clear();
    }
    const int err = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (err != 0) return path + ": cannot read: " + std::strerror(err);
    if (dropped == 0 && line.empty()) return "";

    if (CResult<void> written = runfiles::write_file_atomically(path, kept); !written) return written.error();
    if (dropped > 0)
        std::fprintf(stderr, "evolve: %s: dropped %d row(s) past generation %lu, whose state was never saved\n",
                     path.c_str(), dropped, static_cast<unsigned long>(generation));
    if (!line.empty())
        std::fprintf(stderr, "evolve: %s: dropped a partial last row, cut off as it was written\n", path.c_str());
    return "";
}

}  // namespace

CResult<void> CRow_File::open(const std::string &path_, std::uint32_t saved, unsigned long long last,
                              const std::string &header)
{
    path = path_;
    if (const std::string error = drop_rows_past(path, saved, last); !error.empty())
        return CResult<void>::failure("evolve: " + error + "\n");

    // Every write goes straight to the descriptor, a whole row or nothing (append).
    std::string why;
    const int fd = runfiles::open_regular(path, O_RDWR | O_APPEND | O_CREAT, why);
    if (fd < 0) return CResult<void>::failure(failure(path));
    file.reset(fdopen(fd, "a+"));
    if (!file) {
        const int err = errno;
        close(fd);
        errno = err;
        return CResult<void>::failure(failure(path));
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size == 0) {
        if (!runfiles::append_whole(fd, header)) {
            const std::string error = failure(path);
            file.reset();
            return CResult<void>::failure(error);
        }
        first = header.substr(0, header.size() - 1);
    } else {
        for (int c; (c = std::fgetc(file.get())) != EOF && c != '\n';) first += static_cast<char>(c);
    }
    return {};
}

CResult<void> CRow_File::append(const std::string &rows)
{
    if (!runfiles::append_whole(fileno(file.get()), rows)) return CResult<void>::failure(failure(path));
    return {};
}

CResult<void> CStats_Rows::open(const std::string &path, std::uint32_t saved)
{
    const std::string header = statistics::header(statistics::form_to_begin(trials));
    if (CResult<void> opened = file.open(path, saved, saved, header); !opened) return opened;
    form = statistics::form_of(file.first_line());
    return {};
}

CResult<void> CStats_Rows::state_written(const CGeneration_Report &report)
{
    return file.append(statistics::row(report.figures, form));
}

CResult<void> CChampion_Rows::open(const std::string &path, std::uint32_t saved)
{
    return file.open(path, saved, saved, lineage::champions_header);
}

CResult<void> CChampion_Rows::state_written(const CGeneration_Report &report)
{
    const statistics::CFigures &f = report.figures;
    return file.append(lineage::champion_row(f.generation, f.evaluation, report.evaluated));
}

CResult<void> CLineage_Rows::open(const std::string &path, std::uint32_t saved)
{
    return file.open(path, saved, lineage::last_id_saved(saved), lineage::header);
}

CResult<void> CLineage_Rows::state_written(const CGeneration_Report &report)
{
    // The fresh population's rows go in with the first generation's children.
    const statistics::CFigures &f = report.figures;
    return file.append((f.generation == 1 ? lineage::root_rows(1) : std::string()) +
                       lineage::child_rows(f.generation, f.evaluation, report.bred));
}

}  // namespace rowfiles
