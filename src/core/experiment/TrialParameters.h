#pragma once

#include "kernel/trial/TrialKind.h"

#include <QByteArray>

#include <cstdint>
#include <string_view>

namespace bl {

// The kind that a script's condition line selects.
inline TrialKind TrialKindOf(const QByteArray& condition) {
    return TrialKindOf(
        std::string_view(condition.constData(), static_cast<std::size_t>(condition.size())));
}

// One trial's settings from the experiment script. Texts are kept as the script's bytes.
struct TrialParameters {
    QByteArray label;  // line 1 of the block: free text
    QByteArray condition;
    QByteArray logFile;
    QByteArray replayFile;
    float x = 0.0f;
    float epsilon = 0.0f;
    int16_t Nq = 0;
    int16_t Nmaxblock = 0;
    float delta = 0.0f;

    TrialKind kind() const { return TrialKindOf(condition); }
    bool IsActive() const { return kind() == TrialKind::Active; }
};

}  // namespace bl
