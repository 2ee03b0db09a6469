// What this build of the programs is: the project's version (git describe of the tree when the
// build was configured, as the run record names it) and what the build was made with, for the
// --version line of every program.
#pragma once

#include <string>

namespace build_info {

// The project's version, such as "a273696" or "a273696-dirty"; "unknown" outside a git tree.
const char *version();

// One line: PROGRAM, the version, the compiler and target, and the build's choices (the profile,
// link-time optimisation, the sanitizers, any flags added to the compiler's), e.g.
// "evolve a273696 (g++ 12.2.0, x86_64; profile-guided, link-time optimised)".
std::string version_line(const char *program);

}  // namespace build_info
