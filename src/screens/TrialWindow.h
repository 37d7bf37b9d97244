#pragma once

#include "core/desktop/DesktopTrial.h"
#include "core/experiment/RunStatus.h"
#include "core/experiment/TrialParameters.h"
#include "core/trial/TickSource.h"
#include "core/trial/TrialEnvironment.h"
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

// The window of a trial, of either kind: borderless, covering its screen, modal, with the
// picture box, the buttons and indicators of its trial's design and the tick timer. It is the
// view of its desktop trial (the stimulus pictures as files of the picture folder), forwards
// each click and wheel call to it, and finishes the trial once, whatever closes it.
class TrialWindow : public QDialog, public TrialView {
    Q_OBJECT

  public:
    TrialWindow(TrialKind kind, TrialEnvironment environment, QScreen* screen, QWidget* parent);
    ~TrialWindow() override;

    // Opens the window: wheel routing, layout, then the trial opens with `parameters` (an
    // active trial starts, a passive one waits for Start).
    void Open(const TrialParameters& parameters);

    void SetVisible(Control control, bool visible) override;
    void SetEnabled(Control control, bool enabled) override;
    // The value text's picture, the file StimulusPicturePath(picture folder, valueText).
    void ShowPicture(const std::string& valueText) override;
    // Loads the picture file into the picture box; throws when it cannot be loaded.
    void LoadPicture(const QString& path);
    bool PointOverPicture(int32_t x, int32_t y) override;
    bool DecodesAhead() const override { return true; }
    // The decode is asked for after the repaint of the picture just shown: never before it.
    void PrefetchPictures(const std::vector<std::string>& valueTexts) override;
    const PictureCache& pictureCache() const { return pictures_; }
    void EndTrial() override;

    QPushButton* Button(Control control) const;
    QLabel* Indicator(Control control) const;
    QLabel* Picture() const { return picture_; }
    DesktopTrial& controller() { return trial_; }
    const DesktopTrial& controller() const { return trial_; }
    TrialKind kind() const { return trial_.kind(); }
    // The trial's tick source, which its controller owns.
    const TickSource& ticks() const { return trial_.ticks(); }
    const TrialEnvironment& environment() const { return env_; }
    // The trial's settings, as the window was opened with them.
    const TrialParameters& parameters() const { return parameters_; }
    // What a participant sees of the trial: the controls, the timer, the values.
    float stimulusValue() const { return trial_.stimulusValue(); }
    float answerValue() const { return trial_.answerValue(); }  // the answer on show is for
    // The trial's log (empty before it is opened) and the earlier log kept aside for it.
    QString logPath() const { return trial_.log().path(); }
    QString backupPath() const { return trial_.log().backupPath(); }
    // How the trial ended; ClosedEarly when the window closed before the trial's own end.
    TrialEnd trialEnd() const;
    // Milliseconds on the trial's clock since it started (0 before).
    int32_t elapsedMs() const { return trial_.elapsedMs(); }
    // Where the trial stands: block, answers, estimates (the experimenter's status window).
    TrialProgress progress() const;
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
    // The first steps of the load handler: the wheel hook, then the layout.
    void HookAndLayOut(WheelTarget* target);
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A close request (Alt+F4, the title bar's close button) never ends a trial: only the
    // experimenter's Ctrl+Shift+Q and the termination signals end a run early.
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

  private:
    void PrefetchPaths(const QStringList& paths);

    TrialEnvironment env_;
    TrialParameters parameters_;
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
    DesktopTrial trial_;  // last: it shows itself on the window's parts
};

}  // namespace bl
