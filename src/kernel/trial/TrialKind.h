#pragma once

#include <string_view>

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
inline TrialKind TrialKindOf(std::string_view condition) {
    return condition == TrialKindText(TrialKind::Active) ? TrialKind::Active : TrialKind::Passive;
}

}  // namespace bl
