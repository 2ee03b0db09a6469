// The outcome of an operation at a boundary of the system (a file read, a run loaded, a state
// saved, a start settled): the value it gives, or the message that says why there is none and the
// exit status that the program ends with for it (1, a file or an input that cannot be used, unless
// the failure says otherwise; 2 for a refused command line). The message names the file and the
// problem, ready for the user; a result must be looked at ([[nodiscard]]).
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "check.h"

// Why an operation failed, and the program's exit status for it.
struct CFailure {
    std::string message;
    int status = 1;
};

template <class T>
class [[nodiscard]] CResult {
public:
    CResult(T value) : outcome(std::in_place_index<0>, std::move(value)) {}
    CResult(CFailure failure) : outcome(std::in_place_index<1>, std::move(failure)) {}
    static CResult failure(std::string message, int status = 1) { return CFailure{std::move(message), status}; }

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
        return ok() ? none : std::get<1>(outcome).message;
    }
    // The exit status of a failure; 0 for a success.
    int status() const { return ok() ? 0 : std::get<1>(outcome).status; }
    // The failure, to hand on as the failure of a result of another type.
    const CFailure &failed() const
    {
        EVOLVE_ASSERT(!ok(), "the failure of a successful result is taken");
        return std::get<1>(outcome);
    }

private:
    std::variant<T, CFailure> outcome;
};

// An operation that gives nothing but its success.
template <>
class [[nodiscard]] CResult<void> {
public:
    CResult() = default;
    CResult(CFailure failure) : failure_(std::move(failure)), failed_(true) {}
    static CResult failure(std::string message, int status = 1) { return CFailure{std::move(message), status}; }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string &error() const { return failure_.message; }
    int status() const { return failed_ ? failure_.status : 0; }
    const CFailure &failed() const
    {
        EVOLVE_ASSERT(failed_, "the failure of a successful result is taken");
        return failure_;
    }

private:
    CFailure failure_;
    bool failed_ = false;
};
