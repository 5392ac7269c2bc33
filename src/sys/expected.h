// A value, or the Outcome that says why there is none.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/outcome.h"

namespace veltrin {

// What a step that makes something hands back: the thing, or one failure
// line (with its errno) for the step that knows the file to put in context.
template <typename T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : value_(std::move(value)) {}  // NOLINT: a value converts, as a result does
    Expected(Outcome failure) : failure_(std::move(failure)) {}  // NOLINT

    bool ok() const { return value_.has_value(); }
    bool failed() const { return !ok(); }
    explicit operator bool() const { return ok(); }

    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }

    // Success, or why there is no value.
    const Outcome& outcome() const { return failure_; }

private:
    std::optional<T> value_;
    Outcome failure_;
};

// What a step whose run goes on anyway hands back: its value, and the lines
// the user should read about it (each without the program's name; that is
// added where the line is printed).
template <typename T>
struct Report {
    T value;  // no {}: OutputFile, which only claim makes, has no public default constructor
    std::vector<std::string> warnings;
};

}  // namespace veltrin
