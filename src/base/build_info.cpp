#include "build_info.h"

// The build names its choices (CMakeLists.txt); a build without them, such as a harness compiled by
// hand, says it does not know.
#ifndef EVOLVE_VERSION
#define EVOLVE_VERSION "unknown"
#endif
#ifndef EVOLVE_BUILD_CHOICES
#define EVOLVE_BUILD_CHOICES "build choices unknown"
#endif
#ifndef EVOLVE_TARGET
#define EVOLVE_TARGET "unknown target"
#endif

#define EVOLVE_TEXT_OF(x) #x
#define EVOLVE_TEXT(x) EVOLVE_TEXT_OF(x)

namespace build_info {

namespace {

#if defined(__clang__)
const char *const compiler =
    "clang++ " EVOLVE_TEXT(__clang_major__) "." EVOLVE_TEXT(__clang_minor__) "." EVOLVE_TEXT(__clang_patchlevel__);
#elif defined(__GNUC__)
const char *const compiler =
    "g++ " EVOLVE_TEXT(__GNUC__) "." EVOLVE_TEXT(__GNUC_MINOR__) "." EVOLVE_TEXT(__GNUC_PATCHLEVEL__);
#else
const char *const compiler = "an unknown compiler";
#endif

}  // namespace

const char *version() { return EVOLVE_VERSION; }

std::string version_line(const char *program)
{
    return std::string(program) + " " + version() + " (" + compiler + ", " + EVOLVE_TARGET + "; " + EVOLVE_BUILD_CHOICES +
           ")";
}

}  // namespace build_info
