#pragma once

#include "core/experiment/RunStatus.h"
#include "core/experiment/TrialParameters.h"
#include "core/trial/TickSource.h"
#include "core/trial/TrialEnvironment.h"
#include "core/trial/TrialScreen.h"
#include "core/wheel/WheelInput.h"
#include "kernel/trial/Boundary.h"
#include "kernel/trial/WindowDesign.h"
#include "screens/PictureCache.h"
#include "screens/WheelRouter.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHash>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScreen;

namespace bl {

// The window of a trial: borderless, covering its screen, modal, with the picture box, the
// buttons and indicators of its design and the tick timer. It carries out what its
// controller asks (TrialScreen) and finishes the trial once, whatever closes it.
class TrialWindow : public QDialog, public TrialScreen {
    Q_OBJECT

  public:
    TrialWindow(const WindowDesign& design, TrialEnvironment environment, QScreen* screen,
                QWidget* parent);
    ~TrialWindow() override;

    void SetVisible(Control control, bool visible) override;
    void SetEnabled(Control control, bool enabled) override;
    void LoadPicture(const QString& path) override;
    bool PointOverPicture(int32_t x, int32_t y) override;
    bool DecodesAhead() const override { return true; }
    // The decode is asked for after the repaint of the picture just shown: never before it.
    void PrefetchPictures(const QStringList& paths) override;
    const PictureCache& pictureCache() const { return pictures_; }
    void EndTrial() override;

    QPushButton* Button(Control control) const;
    QLabel* Indicator(Control control) const;
    QLabel* Picture() const { return picture_; }
    // The trial's tick source, which its controller owns.
    virtual const TickSource& ticks() const = 0;
    const TrialEnvironment& environment() const { return env_; }
    // The trial's settings, as the window was opened with them.
    const TrialParameters& parameters() const { return parameters_; }
    // What a participant sees of the trial: the controls, the timer, the values.
    virtual float stimulusValue() const = 0;
    virtual float answerValue() const = 0;  // the value the answer on show is for
    // The trial's log (empty before it is opened) and the earlier log kept aside for it.
    virtual QString logPath() const = 0;
    virtual QString backupPath() const = 0;
    // How the trial ended; ClosedEarly when the window closed before the trial's own end.
    virtual TrialEnd trialEnd() const = 0;
    // Milliseconds on the trial's clock since it started (0 before).
    virtual int32_t elapsedMs() const = 0;
    // Where the trial stands: block, answers, estimates (the experimenter's status window).
    virtual TrialProgress progress() const = 0;

    // What the window measured of the trial, for the timing report.
    struct Timing {
        int64_t ticks = 0;
        double longestTickGapMs = 0;
        int wheelEvents = 0;
        int picturesShown = 0;
        double medianShowMs = 0;
        double maxShowMs = 0;
        // Where the pictures shown came from: decoded ahead and ready, taken from a decode
        // under way, or read at show time.
        int picturesReady = 0;
        int picturesFromDecodes = 0;
        int picturesReadAtShow = 0;
    };
    Timing timing() const;
    // When each picture was shown, in nanoseconds of the steady clock (for the benchmark).
    const std::vector<int64_t>& picturesShownAt() const { return shownAtNs_; }
    bool finished() const { return finished_; }

    // Shows the window modally and returns once the trial has finished. `shown`, if given, is
    // called once the modal loop runs (tests and simulated participants act from there).
    void RunModal(const std::function<void(TrialWindow&)>& shown = {});

  protected:
    TrialParameters parameters_;

    // The first steps of the load handler: the wheel hook, then the layout.
    void HookAndLayOut(WheelTarget* target);
    // The controller's Finish.
    virtual void OnFinish() = 0;

    // Wires the controls both trials share to their handlers: Continue, Set Boundary and
    // Submit.
    template <typename Trial>
    void ConnectSharedControls(Trial& trial) {
        connect(Button(Control::Continue), &QAbstractButton::clicked, this,
                [&trial] { trial.Continue(); });
        connect(Button(Control::SetBoundary), &QAbstractButton::clicked, this,
                [&trial] { trial.SetBoundary(); });
        connect(Button(Control::Submit), &QAbstractButton::clicked, this,
                [&trial] { trial.Submit(); });
    }

    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A close request (Alt+F4, the title bar's close button) never ends a trial: only the
    // experimenter's Ctrl+Shift+Q and the termination signals end a run early.
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

  private:
    TrialEnvironment env_;
    QScreen* screen_;
    QLabel* picture_ = nullptr;
    QHash<Control, QWidget*> controls_;
    QHash<Control, ControlDesign> designs_;
    int pictureDesignWidth_;
    std::unique_ptr<WheelRouter> wheelRouter_;
    PictureCache pictures_;
    std::optional<QStringList> prefetchAfterRepaint_;
    bool prefetchPosted_ = false;
    int lastMisses_ = 0;  // pictures not ready when shown, as of the last prefetch
    // The decodes ahead begin this long after the repaint, once the display server has drawn
    // the picture.
    static constexpr int kDecodeDelayMs = 2;
    QTimer prefetchTimer_;
    std::vector<double> showMs_;      // how long each picture took to show
    std::vector<int64_t> shownAtNs_;  // when each picture was on, on the steady clock
    int wheelEventsRouted_ = 0;       // kept once the router is gone
    bool finished_ = false;
};

// A trial window with its controller: what the window tells of the trial comes from it, and
// closing the window finishes it. The active and passive windows add their own controls.
template <typename Controller>
class TrialWindowFor : public TrialWindow {
  public:
    TrialWindowFor(const WindowDesign& design, const TrialEnvironment& environment, QScreen* screen,
                   QWidget* parent)
        : TrialWindow(design, environment, screen, parent), controller_(*this, environment) {}

    Controller& controller() { return controller_; }
    float stimulusValue() const override { return controller_.stimulusValue(); }
    float answerValue() const override { return controller_.answerValue(); }
    QString logPath() const override { return controller_.log().path(); }
    QString backupPath() const override { return controller_.log().backupPath(); }
    TrialEnd trialEnd() const override {
        const TrialEnd end = controller_.trialEnd();
        return end == TrialEnd::Running ? TrialEnd::ClosedEarly : end;
    }
    int32_t elapsedMs() const override { return controller_.elapsedMs(); }
    TrialProgress progress() const override {
        TrialProgress p;
        p.estimates = controller_.estimateCount();
        p.block = p.estimates + 1;
        p.answers = controller_.answersShown();
        if (p.estimates > 0 && p.estimates <= EstimateTable::kSize) {
            p.lastEstimate = controller_.estimates().At(p.estimates - 1);
        }
        p.elapsedMs = controller_.elapsedMs();
        return p;
    }
    const TickSource& ticks() const override { return controller_.ticks(); }

  protected:
    void OnFinish() override { controller_.Finish(); }

    Controller controller_;
};

}  // namespace bl
