#pragma once

// The kernel's error type, and what the desktop adds to it: errors made from Qt's texts, the
// detail and message as Qt's texts, and the excerpt of an input text a message quotes.

#include "kernel/common/RuntimeError.h"

#include <QByteArray>
#include <QString>

namespace bl {

// An error whose detail is a Qt text (held as UTF-8).
inline RuntimeError RuntimeErrorOf(ErrorKind kind, const QString& detail) {
    return RuntimeError(kind, detail.toStdString());
}
inline QString DetailOf(const RuntimeError& error) {
    return QString::fromStdString(error.detail());
}
inline QString MessageOf(const RuntimeError& error) {
    return QString::fromStdString(error.message());
}

// An input text as an error message quotes it: decoded from the local 8-bit encoding and cut
// after its first 80 characters, with "…" standing for the rest, so that a huge line cannot
// swamp the message.
QString Excerpt(const QByteArray& text);
inline constexpr int kExcerptLength = 80;

}  // namespace bl
