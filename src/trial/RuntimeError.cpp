/*
 * Gives each kind of run-time error a fixed title and joins it with a detail text, so that what()
 * and message() read the same.
 */
#include "trial/RuntimeError.h"

namespace bl {

QString ErrorKindTitle(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::InvalidArgument:
            return QStringLiteral("Invalid procedure call or argument");
        case ErrorKind::Overflow:
            return QStringLiteral("Overflow");
        case ErrorKind::SubscriptOutOfRange:
            return QStringLiteral("Subscript out of range");
        case ErrorKind::DivisionByZero:
            return QStringLiteral("Division by zero");
        case ErrorKind::FileNotFound:
            return QStringLiteral("File not found");
        case ErrorKind::InputPastEndOfFile:
            return QStringLiteral("Input past end of file");
        case ErrorKind::PathFileAccessError:
            return QStringLiteral("Path/File access error");
        case ErrorKind::PathNotFound:
            return QStringLiteral("Path not found");
        case ErrorKind::InvalidPicture:
            return QStringLiteral("Invalid picture");
    }
    // Reached only by a value outside the listed kinds; without a default case, compilers can warn
    // when a new kind has no title.
    return QStringLiteral("Run-time error");
}

// The base class is built before kind_ and detail_, so its text comes from the parameters.
// toStdString makes it UTF-8.
RuntimeError::RuntimeError(ErrorKind kind, const QString& detail)
    : std::runtime_error((ErrorKindTitle(kind) + QStringLiteral(": ") + detail).toStdString()),
      kind_(kind),
      detail_(detail) {}

QString RuntimeError::message() const {
    return ErrorKindTitle(kind_) + QStringLiteral(": ") + detail_;
}

}  // namespace bl
