#pragma once

// The names of the study page's fields, as the C++ side spells them: the plan the page reads
// (web/schema/plan.schema.json: plans/ID.json of study export-web, and the study server's plan)
// and the data row it writes for each trial (web/schema/trial-data.schema.json), which study
// import reads back. The schemas are the definition; a test holds these names to them, and
// the plans written and the rows read to the schemas.

#include <QLatin1String>

namespace bl::pagefield {

// A plan's own fields.
inline constexpr QLatin1String kStudyId{"study_id"};
inline constexpr QLatin1String kExportId{"export_id"};
inline constexpr QLatin1String kParticipant{"participant"};
inline constexpr QLatin1String kPlanToken{"plan_token"};
inline constexpr QLatin1String kCondition{"condition"};
inline constexpr QLatin1String kPartner{"partner"};
inline constexpr QLatin1String kSession{"session"};
inline constexpr QLatin1String kTrials{"trials"};
// A plan's trial (and, for the study server's plan, the trial the page is to run next).
inline constexpr QLatin1String kTrial{"trial"};
inline constexpr QLatin1String kLabel{"label"};
inline constexpr QLatin1String kLogName{"log_name"};
inline constexpr QLatin1String kX{"x"};
inline constexpr QLatin1String kEpsilon{"epsilon"};
inline constexpr QLatin1String kNq{"Nq"};
inline constexpr QLatin1String kNmaxblock{"Nmaxblock"};
inline constexpr QLatin1String kDelta{"delta"};
inline constexpr QLatin1String kReplay{"replay"};
inline constexpr QLatin1String kReplaySha256{"replay_sha256"};

// A trial's data row, besides the plan's fields it repeats (participant, study_id, export_id,
// plan_token, label, condition, log_name, replay_sha256).
inline constexpr QLatin1String kTrialType{"trial_type"};
inline constexpr QLatin1String kTrialIndex{"trial_index"};
inline constexpr QLatin1String kInteractions{"interactions"};
inline constexpr QLatin1String kInteractionEvent{"event"};
inline constexpr QLatin1String kInteractionTime{"time"};
inline constexpr QLatin1String kPlanTrial{"plan_trial"};
inline constexpr QLatin1String kRecruitmentId{"recruitment_id"};
inline constexpr QLatin1String kPageStarted{"page_started"};
inline constexpr QLatin1String kBrowser{"browser"};
inline constexpr QLatin1String kScreenWidth{"screen_width"};
inline constexpr QLatin1String kScreenHeight{"screen_height"};
inline constexpr QLatin1String kWindowWidth{"window_width"};
inline constexpr QLatin1String kWindowHeight{"window_height"};
inline constexpr QLatin1String kDevicePixelRatio{"device_pixel_ratio"};
inline constexpr QLatin1String kFrameRate{"frame_rate"};
inline constexpr QLatin1String kLog{"log"};
inline constexpr QLatin1String kInputs{"inputs"};
inline constexpr QLatin1String kEstimates{"estimates"};
inline constexpr QLatin1String kTrialEnd{"trial_end"};
inline constexpr QLatin1String kError{"error"};
inline constexpr QLatin1String kStartedAt{"started_at"};
inline constexpr QLatin1String kEndedAt{"ended_at"};
inline constexpr QLatin1String kWheelEvents{"wheel_events"};
inline constexpr QLatin1String kWheelNotches{"wheel_notches"};

// The plugin's trial_type.
inline constexpr QLatin1String kBoundaryTrial{"boundary-trial"};

// Every name above that a plan holds, and every one a data row holds (the test's lists).
inline constexpr QLatin1String kPlanFields[] = {
    kStudyId, kExportId, kParticipant, kPlanToken, kCondition, kPartner,
    kSession, kTrials,   kTrial,       kLabel,     kLogName,   kX,
    kEpsilon, kNq,       kNmaxblock,   kDelta,     kReplay,    kReplaySha256};
inline constexpr QLatin1String kDataFields[] = {
    kParticipant,  kStudyId,      kExportId,      kPlanToken,    kLabel,
    kCondition,    kLogName,      kReplaySha256,  kTrialType,    kTrialIndex,
    kInteractions, kPlanTrial,    kRecruitmentId, kPageStarted,  kBrowser,
    kScreenWidth,  kScreenHeight, kWindowWidth,   kWindowHeight, kDevicePixelRatio,
    kFrameRate,    kLog,          kInputs,        kEstimates,    kTrialEnd,
    kError,        kStartedAt,    kEndedAt,       kWheelEvents,  kWheelNotches};

}  // namespace bl::pagefield
