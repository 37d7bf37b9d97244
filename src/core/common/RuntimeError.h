#pragma once

// The kernel's error type, and what the desktop adds to it: errors made from Qt's texts, the
// detail and message as Qt's texts, and the excerpt of an input text a message quotes.

#include "kernel/common/Excerpt.h"
#include "kernel/common/RuntimeError.h"

#include <QByteArray>
#include <QString>

namespace bl {

// An error whose detail is a Qt text, held as the bytes of the local encoding (UTF-8), a byte
// of a file name that is no UTF-8 kept as that byte (PathBytes), so that the detail and the
// message read back (PathFromLocal) name the file as it is, and a message shows its byte.
RuntimeError RuntimeErrorOf(ErrorKind kind, const QString& detail);
QString DetailOf(const RuntimeError& error);
QString MessageOf(const RuntimeError& error);

// An input text as an error message quotes it (the kernel's Excerpt, as a Qt text).
QString Excerpt(const QByteArray& text);

}  // namespace bl
