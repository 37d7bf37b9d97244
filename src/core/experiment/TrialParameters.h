#pragma once

#include <QByteArray>

#include <cstdint>

namespace bl {

// The two kinds of trial. A script's condition line names one: only the exact text "Active"
// is the active trial, any other text a passive one.
enum class TrialKind { Active, Passive };

// "Active" or "Passive": the condition line a script writes for the kind, and the kind a
// report gives a log read without its script.
inline const char* TrialKindText(TrialKind kind) {
    return kind == TrialKind::Active ? "Active" : "Passive";
}

// The kind that a script's condition line selects.
inline TrialKind TrialKindOf(const QByteArray& condition) {
    return condition == TrialKindText(TrialKind::Active) ? TrialKind::Active : TrialKind::Passive;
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
