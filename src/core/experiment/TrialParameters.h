#pragma once

#include <QByteArray>

#include <cstdint>

namespace bl {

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

    // Only the exact text "Active" selects the active trial.
    bool IsActive() const { return condition == "Active"; }
};

}  // namespace bl
