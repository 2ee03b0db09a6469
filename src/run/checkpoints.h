// Kept checkpoints: the state of every N-th generation stays as checkpoints/log.<generation> beside
// the run's "log", a hard link to it where the file system allows, a copy otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace checkpoints {

constexpr const char *directory = "checkpoints";

// "checkpoints/log.<generation>".
std::string path_of(std::uint32_t generation);

// Makes the checkpoint directory when it is missing; anything but a directory by that name (a file,
// a symbolic link) is refused. Fails with the message to report.
CResult<void> prepare();

// Keeps the current "log", which holds generation `generation`, under its checkpoint name, unless a
// checkpoint of that generation is there already; anything but a regular file by that name (a
// link, a directory, a FIFO) is no checkpoint, and is refused. The checkpoint appears complete or
// not at all (made under a temporary name, then renamed). Fails with the message to report.
CResult<void> keep(std::uint32_t generation);

}  // namespace checkpoints
