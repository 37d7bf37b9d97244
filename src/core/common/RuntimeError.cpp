#include "core/common/RuntimeError.h"

#include "core/common/FileAccess.h"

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
        case ErrorKind::OutOfStringSpace:
            return QStringLiteral("Out of string space");
        case ErrorKind::BadFileName:
            return QStringLiteral("Bad file name or number");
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
    return QStringLiteral("Run-time error");
}

QString Excerpt(const QByteArray& text) {
    // Only the start is decoded: a 10 MB line costs no more than a short one.
    // Control and escape bytes, and bytes the local encoding has no character for, are shown
    // as \xNN: a message never sends a terminal an escape sequence.
    QString decoded = Printable(PathFromLocal(text.left(kExcerptLength * 4)));
    if (decoded.size() <= kExcerptLength && text.size() <= kExcerptLength * 4) {
        return decoded;
    }
    qsizetype cut = kExcerptLength;
    if (decoded.size() > cut && decoded.at(cut - 1).isHighSurrogate()) {
        --cut;  // never split a character in two
    }
    if (decoded.size() <= cut) {
        return decoded + QStringLiteral("\u2026");
    }
    return decoded.left(cut) + QStringLiteral("\u2026");
}

RuntimeError::RuntimeError(ErrorKind kind, const QString& detail)
    : std::runtime_error((ErrorKindTitle(kind) + QStringLiteral(": ") + detail).toStdString()),
      kind_(kind),
      detail_(detail) {}

QString RuntimeError::message() const {
    return ErrorKindTitle(kind_) + QStringLiteral(": ") + detail_;
}

}  // namespace bl
