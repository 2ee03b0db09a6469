// The outcome of an operation at a boundary of the system (a file read, a run loaded, a state
// saved): the value it gives, or the message that says why there is none. The message names the file
// and the problem, ready for the user; a result must be looked at ([[nodiscard]]).
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "check.h"

template <class T>
class [[nodiscard]] CResult {
public:
    CResult(T value) : outcome(std::in_place_index<0>, std::move(value)) {}
    static CResult failure(std::string message) { return CResult(std::in_place_index<1>, std::move(message)); }

    bool ok() const { return outcome.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value()
    {
        EVOLVE_ASSERT(ok(), "the value of a failed result is taken");
        return std::get<0>(outcome);
    }
    T &operator*() { return value(); }
    T *operator->() { return &value(); }
    // The message of a failure; "" for a success.
    const std::string &error() const
    {
        static const std::string none;
        return ok() ? none : std::get<1>(outcome);
    }

private:
    template <std::size_t I, class A>
    CResult(std::in_place_index_t<I> i, A &&a) : outcome(i, std::forward<A>(a)) {}
    std::variant<T, std::string> outcome;
};

// An operation that gives nothing but its success.
template <>
class [[nodiscard]] CResult<void> {
public:
    CResult() = default;
    static CResult failure(std::string message)
    {
        CResult r;
        r.message = std::move(message);
        r.failed = true;
        return r;
    }

    bool ok() const { return !failed; }
    explicit operator bool() const { return ok(); }
    const std::string &error() const { return message; }

private:
    std::string message;
    bool failed = false;
};
