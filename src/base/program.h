// What every program's main does around its driver: anything thrown (no memory, a record out of step
// with its evaluation) becomes one line on standard error, "NAME: what", and exit status 1. And what
// a program says after a bad command line's message: its synopsis and where the whole help is.
#pragma once

#include <cstdio>
#include <cstring>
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

// The synopsis (the help text up to its first empty line), then a pointer to NAME --help, on
// standard error; the message before it stays in sight.
inline void print_synopsis(const char *name, const char *help)
{
    const char *end = std::strstr(help, "\n\n");
    const int length = end != nullptr ? static_cast<int>(end - help + 1) : static_cast<int>(std::strlen(help));
    std::fprintf(stderr, "%.*s\n(%s --help describes every option)\n", length, help, name);
}
