/*
 * Carries error texts between Qt strings and the kernel's bytes, with PathBytes going in and
 * PathFromLocal coming back.
 */
#include "core/common/RuntimeError.h"

#include "core/common/FileAccess.h"

namespace bl {

RuntimeError RuntimeErrorOf(ErrorKind kind, const QString& detail) {
    return RuntimeError(kind, PathBytes(detail).toStdString());
}

QString DetailOf(const RuntimeError& error) {
    return PathFromLocal(QByteArray::fromStdString(error.detail()));
}

QString MessageOf(const RuntimeError& error) {
    return PathFromLocal(QByteArray::fromStdString(error.message()));
}

QString Excerpt(const QByteArray& text) {
    // The view carries its length, so a NUL byte does not end the text early.
    return QString::fromStdString(
        Excerpt(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
}

}  // namespace bl
