// What every program's main does around its driver: anything thrown (no memory, a record out of step
// with its evaluation) becomes one line on standard error, "NAME: what", and exit status 1.
#pragma once

#include <cstdio>
#include <exception>
#include <new>

template <typename Driver>
int run_program(const char *name, Driver &&driver) noexcept
{
    try {
        return driver();
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "%s: out of memory\n", name);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: stopped by an unexpected error\n", name);
    }
    return 1;
}
