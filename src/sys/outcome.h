// The one error shape: success, or one line that names the file and the reason.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace veltrin {

// What a step that can fail hands back. A step that knows only a descriptor
// gives the reason alone ("No space left on device"); the step that knows the
// file puts it in context (in_context), and from there up the line is whole:
// "veltrin: cannot write 'P.s': No space left on device". Only the driver
// prints it. The errno is kept for a caller that must tell reasons apart
// (a missing file is no failure to one, a busy lock another).
class [[nodiscard]] Outcome {
public:
    Outcome() = default;  // success

    // A failure with its line; `error_number` is the errno behind it, or 0.
    static Outcome failure(std::string line, int error_number = 0) {
        Outcome outcome;
        outcome.failed_ = true;
        outcome.line_ = std::move(line);
        outcome.error_number_ = error_number;
        return outcome;
    }
    // A failure whose reason is the system's text for `error_number`.
    static Outcome from_errno(int error_number) { return failure(std::strerror(error_number), error_number); }
    // The same for the errno a system call just left.
    static Outcome from_errno() { return from_errno(errno); }

    bool ok() const { return !failed_; }
    bool failed() const { return failed_; }
    explicit operator bool() const { return !failed_; }

    // The line (empty on success).
    const std::string& message() const { return line_; }
    // The errno behind the failure; 0 on success or when none was involved.
    int error_number() const { return error_number_; }

    // The line with words before and after it, the errno kept; success stays success.
    [[nodiscard]] Outcome in_context(std::string_view before, std::string_view after = {}) const {
        if (!failed_) return {};
        std::string line;
        line.reserve(before.size() + line_.size() + after.size());
        line.append(before).append(line_).append(after);
        return failure(std::move(line), error_number_);
    }

private:
    bool failed_ = false;
    std::string line_;
    int error_number_ = 0;
};

}  // namespace veltrin
