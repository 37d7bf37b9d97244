#pragma once

#include "kernel/logs/LogSink.h"
#include "kernel/trial/Oracle.h"
#include "kernel/trial/TickScheduler.h"
#include "kernel/trial/TrialClock.h"
#include "kernel/trial/TrialView.h"
#include "kernel/trial/WindowDesign.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bl {

// The screen's state as the page's trial sets it, for the page to draw: which controls are
// shown and enabled, the picture on show and when it was due, the pictures that may come
// next, and a count of the changes (the page draws a frame when it moves, and only then).
class PageView : public TrialView {
  public:
    // The screen as `design` opens it.
    explicit PageView(const WindowDesign& design);

    void SetVisible(Control control, bool visible) override;
    void SetEnabled(Control control, bool enabled) override;
    void ShowPicture(const std::string& valueText) override;
    // Only wheel events over the picture reach the trial: the page listens on the picture.
    bool PointOverPicture(int32_t, int32_t) override { return true; }
    bool DecodesAhead() const override { return true; }
    void PrefetchPictures(const std::vector<std::string>& valueTexts) override {
        picturesAhead_ = valueTexts;
    }
    void EndTrial() override { endRequested_ = true; }

    // The time, in the page's milliseconds, at which a picture shown now is due.
    void SetNow(double nowMs) { nowMs_ = nowMs; }

    bool visible(Control control) const;
    bool enabled(Control control) const;
    const std::string& pictureText() const { return pictureText_; }
    int picturesShown() const { return picturesShown_; }
    int screenChanges() const { return screenChanges_; }
    double pictureDueMs() const { return pictureDueMs_; }
    const std::vector<std::string>& picturesAhead() const { return picturesAhead_; }
    // Whether the trial's rules asked for its end (EndTrial).
    bool endRequested() const { return endRequested_; }

  private:
    struct State {
        bool visible = false;
        bool enabled = true;
    };
    // A control set as it is changes nothing the page draws.
    void Change(bool& field, bool value);

    std::map<Control, State> state_;
    std::string pictureText_;
    std::vector<std::string> picturesAhead_;
    int picturesShown_ = 0;
    int screenChanges_ = 0;
    double nowMs_ = 0.0;
    double pictureDueMs_ = 0.0;
    bool endRequested_ = false;
};

// One tick a millisecond of the page's clock, from the moment they are enabled; a poll hands
// those owed up to the page's time to the page's trial (SetDelivery), which takes them one by
// one (TakeTick) or all at once (AddDelivered). A tick that disables them stops them at once.
class PageTicks : public TickScheduler {
  public:
    void SetEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }
    void Poll() override;
    void SleepFor(int64_t ticks) override { sleepTicks_ = ticks < 1 ? 1 : ticks; }
    void SetWakeEvery(int64_t ticks) override { wakeEvery_ = ticks < 1 ? 1 : ticks; }

    // Who takes the ticks a poll finds owed; empty: nobody, and a poll delivers none.
    void SetDelivery(std::function<void(int64_t owed)> deliver) { deliver_ = std::move(deliver); }
    // The page's time, in milliseconds.
    void SetNow(double nowMs) { nowMs_ = nowMs; }
    // Counts one tick delivered; false once the ticks are off.
    bool TakeTick();
    void AddDelivered(int64_t ticks) { delivered_ += ticks; }
    // When the tick last delivered was due.
    double LastTickDueMs() const { return phaseStartMs_ + static_cast<double>(delivered_); }
    // When the next tick the trial needs on time is due; negative when it needs none.
    double NextDueMs() const;

  private:
    std::function<void(int64_t)> deliver_;
    bool enabled_ = false;
    bool polling_ = false;
    double nowMs_ = 0.0;
    double phaseStartMs_ = 0.0;
    int64_t delivered_ = 0;
    int64_t sleepTicks_ = 1;
    int64_t wakeEvery_ = 1;
};

// The trial clock on the page's clock, in microseconds.
class PageClock : public Counter {
  public:
    int64_t Frequency() override { return 1'000'000; }
    int64_t Count() override { return count_; }
    void SetNow(double nowMs);

  private:
    int64_t count_ = 0;
};

// What a host hands the page's trial (BrowserTrial): the screen's state it keeps, the ticks
// and the clock of the page's time, where its log goes and where the oracle's draws come
// from. The page keeps its log in memory (MemoryPageTrial); a host of its own (a study
// server) may write it elsewhere and draw its oracle's answers itself.
struct PagePorts {
    PageView& view;
    PageTicks& ticks;
    PageClock& clock;
    LogSink& log;
    OracleDraws draws;  // empty: the settings' listed draws or, with none, the program's own
};

// The page's own ports, its log in memory, made before the trial that is handed them
// (MemoryPageTrial inherits them first).
struct MemoryPagePorts {
    explicit MemoryPagePorts(const WindowDesign& design) : pageView(design) {}

    PageView pageView;
    PageTicks pageTicks;
    PageClock pageClock;
    MemoryLogSink memoryLog;
};

}  // namespace bl
