// EVOLVE_ASSERT states a precondition or an invariant that the code relies on. It is checked in the
// sanitizer build (EVOLVE_ASSERTS defined), where a broken one stops the program with the condition,
// the reason and the place; elsewhere it costs nothing and its condition is not evaluated.
#pragma once

#ifdef EVOLVE_ASSERTS
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void evolve_assert_failed(const char *condition, const char *reason, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, reason, condition);
    std::abort();
}

#define EVOLVE_ASSERT(condition, reason) \
    ((condition) ? static_cast<void>(0) : evolve_assert_failed(#condition, reason, __FILE__, __LINE__))
#else
#define EVOLVE_ASSERT(condition, reason) static_cast<void>(0)
#endif
