#pragma once

// The kernel's error type, and what the desktop adds to it: errors made from Qt's texts, the
// detail and message as Qt's texts, and the excerpt of an input text a message quotes.

#include "kernel/common/Excerpt.h"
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

// An input text as an error message quotes it (the kernel's Excerpt, as a Qt text).
QString Excerpt(const QByteArray& text);

}  // namespace bl
