// What the replay's sources share: reading whole files and reading text as a stream.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

namespace replay_files {

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

// A stream reading `text`; an empty text gives a stream at its end (fmemopen takes no empty buffer).
File open_text(const std::string &text);

// Reads the whole regular file at `path` into `text`, opened without blocking; `id`, when given,
// gets the file's identity, and `missing` whether there is no such file. Returns "" or a message
// naming the file.
std::string read_regular(const std::string &path, std::string &text, struct stat *id = nullptr,
                         bool *missing = nullptr);

}  // namespace replay_files
