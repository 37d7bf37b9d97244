#pragma once

#include "core/experiment/TrialParameters.h"

#include <QString>

namespace bl {

class ProtectedInputs;

inline constexpr const char* kBetweenTrialsMessage =
    "Click OK to begin the next trial, in which the true boundary might change";
inline constexpr const char* kNoTrialsMessage = "The experiment script lists no trials.";

// What the experiment runner needs of the program's windows.
class RunnerHost {
  public:
    virtual ~RunnerHost() = default;
    // Puts the start screen's top-left corner on the screen's bottom-right corner.
    virtual void MoveStartScreenAway() = 0;
    // Puts the start screen back where it was before the run.
    virtual void RestoreStartScreen() = 0;
    // Opens the window of trial `number` of `count`, of the trial's kind ("Active" or
    // passive), and shows it modally; returns once the trial has finished.
    virtual void RunTrial(const TrialParameters& parameters, int number, int count) = 0;
    // A modal message box with one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // Tells that the script lists no trials; the run then returns to the start screen.
    virtual void ShowNoTrials(const QString& text) { ShowMessage(text); }
    // Closes the start screen and ends the program.
    virtual void EndProgram() = 0;
};

// The Start handler: runs every trial of the script at `path`, with the message box between
// trials, and ends the program after the last. Returns early only when the script lists no
// trials. Run-time errors propagate to the caller. The script is one of the run's `inputs`
// (which its trials' environment hands them; nullptr: none) while it is read.
void RunExperiment(const QString& path, RunnerHost& host, ProtectedInputs* inputs);

}  // namespace bl
