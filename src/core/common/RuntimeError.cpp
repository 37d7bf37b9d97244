#include "core/common/RuntimeError.h"

#include "core/common/FileAccess.h"

namespace bl {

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

}  // namespace bl
