#pragma once

#include "core/experiment/TrialParameters.h"
#include "core/logs/LogWriter.h"
#include "core/passive/ReplayTable.h"
#include "core/trial/Boundary.h"
#include "core/trial/TrialEnvironment.h"
#include "core/trial/TrialView.h"
#include "core/wheel/WheelInput.h"

#include <QString>

#include <cstdint>

namespace bl {

// The passive trial: the replay of a recorded active trial, paced by its tick counts, with
// the subject's Continue after each replayed answer and the subject's own boundary estimates
// wherever the recording set one, until the stop rule holds or the replay runs out.
class PassiveTrial : public WheelTarget {
  public:
    PassiveTrial(TrialView& screen, TrialEnvironment environment);

    void Prepare();                                 // the window opens: wait for Start
    void Start(const TrialParameters& parameters);  // btnStart
    void Tick();                                    // Timer1
    void Continue();                                // btnContinue
    void SetBoundary();                             // btnBound
    void Submit();                                  // btnSubmit
    void MouseWheel(int32_t mouseKeys, int32_t rotation, int32_t xpos, int32_t ypos) override;
    void Finish();  // the window closes, whatever its cause

    const ReplayTable& table() const { return table_; }
    int32_t tickCount() const { return tickCount_; }
    int replayPos() const { return replayPos_; }
    bool wheelEnabled() const { return wheelEnabled_; }
    bool boundaryMode() const { return boundaryMode_; }
    float stimulusValue() const { return stimulusValue_; }
    const QString& valueText() const { return valueText_; }
    int16_t estimateCount() const { return estimateCount_; }
    const EstimateTable& estimates() const { return estimates_; }
    double nmaxblock() const { return nmaxblock_; }
    float delta() const { return delta_; }

  private:
    void ShowPicture(const QString& text);
    void LoadEvents(class ReplayReader& reader);
    void End();

    TrialView& screen_;
    TrialEnvironment env_;
    LogWriter log_;
    ReplayTable table_;

    int32_t tickCount_ = 0;
    int replayPos_ = 0;
    bool wheelEnabled_ = false;
    bool boundaryMode_ = false;
    float stimulusValue_ = 0.0f;
    QString valueText_;
    EstimateTable estimates_;
    int16_t estimateCount_ = 0;
    double nmaxblock_ = 0.0;
    float delta_ = 0.0f;
    bool started_ = false;
};

}  // namespace bl
