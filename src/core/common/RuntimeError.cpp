#include "core/common/RuntimeError.h"

namespace bl {

QString Excerpt(const QByteArray& text) {
    return QString::fromStdString(
        Excerpt(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
}

}  // namespace bl
