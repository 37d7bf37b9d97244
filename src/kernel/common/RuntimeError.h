#pragma once

#include <stdexcept>
#include <string>

namespace bl {

// The kinds of run-time error that end a run. Each has a fixed number, which the error report
// shows ("Run-time error 53: File not found: ..."), so that a lab can look a report up.
enum class ErrorKind {
    InvalidArgument = 5,
    Overflow = 6,
    SubscriptOutOfRange = 9,
    DivisionByZero = 11,
    OutOfStringSpace = 14,
    BadFileName = 52,
    FileNotFound = 53,
    InputPastEndOfFile = 62,
    PathFileAccessError = 75,
    PathNotFound = 76,
    InvalidPicture = 481,
};

// Title of a kind, as the error window shows it: "Overflow", "File not found", ...
const char* ErrorKindTitle(ErrorKind kind);

// The one error type of the program. It carries the kind and a sentence (UTF-8) that says
// what was wrong and where (file, line or item, the offending text).
class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(ErrorKind kind, std::string detail);

    ErrorKind kind() const { return kind_; }
    int code() const { return static_cast<int>(kind_); }
    // The detail alone, without the kind's title.
    const std::string& detail() const { return detail_; }
    // "Input past end of file: experiment script ... ends at line 19, ..."
    std::string message() const { return what(); }

  private:
    ErrorKind kind_;
    std::string detail_;
};

}  // namespace bl
