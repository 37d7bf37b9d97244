#pragma once

#include "core/experiment/TrialParameters.h"
#include "core/logs/LogWriter.h"
#include "core/trial/Boundary.h"
#include "core/trial/TrialEnvironment.h"
#include "core/trial/TrialView.h"
#include "core/wheel/WheelInput.h"

#include <QString>

#include <cstdint>

namespace bl {

// The active trial: query blocks with noisy answers, boundary search with feedback,
// submissions and the stop rule, written to the active trial log. It owns the trial state
// and tells its screen what to show; the screen forwards clicks, ticks and wheel calls.
class ActiveTrial : public WheelTarget {
  public:
    ActiveTrial(TrialView& screen, TrialEnvironment environment);

    // The screen's Load event, after the wheel hook and the layout: starts the trial.
    void StartTrial(const TrialParameters& parameters);

    void MouseWheel(int32_t mouseKeys, int32_t rotation, int32_t xpos, int32_t ypos) override;
    void Query();        // "Hatch!"
    void Continue();     // "Continue"
    void SetBoundary();  // "Set Boundary"
    void Submit();       // "Submit"
    void Tick();         // Timer1
    // The screen's Unload event, whatever its cause; closes the log.
    void Finish();

    float stimulusValue() const { return stimulusValue_; }
    const QString& valueText() const { return valueText_; }
    int16_t queriesLeft() const { return queriesLeft_; }
    int16_t estimateCount() const { return estimateCount_; }
    int32_t tickCount() const { return tickCount_; }
    bool wheelEnabled() const { return wheelEnabled_; }
    bool boundaryMode() const { return boundaryMode_; }
    const EstimateTable& estimates() const { return estimates_; }

  private:
    void InitTrial(int16_t nmaxblock, float delta, float x, float epsilon, int16_t nq,
                   const QByteArray& logFile);
    void ShowPicture(const QString& text);

    TrialView& screen_;
    TrialEnvironment env_;
    LogWriter log_;

    float stimulusValue_ = 0.0f;
    QString valueText_;
    float x_ = 0.0f;
    float epsilon_ = 0.0f;
    float delta_ = 0.0f;
    int16_t Nq_ = 0;
    int16_t Nmaxblock_ = 0;
    int16_t queriesLeft_ = 0;
    int16_t estimateCount_ = 0;
    EstimateTable estimates_;
    int32_t tickCount_ = 0;
    bool wheelEnabled_ = false;
    bool boundaryMode_ = false;
};

}  // namespace bl
