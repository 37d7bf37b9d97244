/*
 * Gives the program's error type its wording. The constructor joins the kind's fixed title and the
 * caller's detail into the text that what() returns, and keeps kind and detail apart for callers
 * that need them alone.
 */
#include "kernel/common/RuntimeError.h"

#include <utility>

namespace bl {

const char* ErrorKindTitle(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::InvalidArgument:
            return "Invalid procedure call or argument";
        case ErrorKind::Overflow:
            return "Overflow";
        case ErrorKind::SubscriptOutOfRange:
            return "Subscript out of range";
        case ErrorKind::DivisionByZero:
            return "Division by zero";
        case ErrorKind::OutOfStringSpace:
            return "Out of string space";
        case ErrorKind::BadFileName:
            return "Bad file name or number";
        case ErrorKind::FileNotFound:
            return "File not found";
        case ErrorKind::InputPastEndOfFile:
            return "Input past end of file";
        case ErrorKind::PathFileAccessError:
            return "Path/File access error";
        case ErrorKind::PathNotFound:
            return "Path not found";
        case ErrorKind::InvalidPicture:
            return "Invalid picture";
    }
    // Reached only by a value cast to ErrorKind that matches none of the enumerators.
    return "Run-time error";
}

// The base class is initialised before the members, so the detail is copied into the full text
// before it is moved into detail_.
RuntimeError::RuntimeError(ErrorKind kind, std::string detail)
    : std::runtime_error(std::string(ErrorKindTitle(kind)) + ": " + detail),
      kind_(kind),
      detail_(std::move(detail)) {}

}  // namespace bl
