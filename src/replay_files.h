// What the replay's sources share: reading text as a stream.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace replay_files {

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

// A stream reading `text`; an empty text gives a stream at its end (fmemopen takes no empty buffer).
File open_text(const std::string &text);

}  // namespace replay_files
