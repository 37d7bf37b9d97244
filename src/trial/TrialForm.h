#pragma once

#include "scroll/Wheel.h"
#include "trial/TickSource.h"
#include "trial/TrialEnvironment.h"
#include "trial/TrialScreen.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHash>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QScreen;

namespace bl {

// One control of a trial screen's design, in twips.
struct ControlDesign {
    Control control;
    const char* caption;  // nullptr for the indicators
    int left;
    int top;
    int width;
    int height;
    bool visible;
    bool enabled;
};

struct FormDesign {
    const char* caption;
    int pctLeft;
    int pctTop;
    int pctWidth;
    int pctHeight;
    std::vector<ControlDesign> controls;
    // The focus order of the buttons, and the place in it before which the picture box
    // takes the focus.
    std::vector<Control> tabOrder;
    int pctTabPosition;
};

// The window of a trial: borderless, covering its screen, modal, with the picture box, the
// buttons and indicators of its design and the tick timer. It carries out what its
// controller asks (TrialScreen) and unloads once, whatever closes it.
class TrialForm : public QDialog, public TrialScreen {
    Q_OBJECT

  public:
    TrialForm(const FormDesign& design, TrialEnvironment environment, QScreen* screen,
              QWidget* parent);
    ~TrialForm() override;

    void SetVisible(Control control, bool visible) override;
    void SetEnabled(Control control, bool enabled) override;
    void LoadPicture(const QString& path) override;
    bool PointOverPicture(int32_t x, int32_t y) override;
    void SetTimerEnabled(bool enabled) override;
    void UnloadScreen() override;

    QPushButton* Button(Control control) const;
    QLabel* Indicator(Control control) const;
    QLabel* Picture() const { return pct_; }
    TickSource& Ticks() { return ticks_; }
    const TrialEnvironment& environment() const { return env_; }
    bool unloaded() const { return unloaded_; }

    // Shows the window modally and returns once it has unloaded.
    void RunModal();

    // Test seam: called for every trial window once its modal loop runs.
    static void SetShownHook(std::function<void(TrialForm&)> hook);

  protected:
    // The first steps of the load handler: the wheel hook, then the layout.
    void HookAndLayOut(WheelTarget* target);
    // The controller's unload step.
    virtual void OnUnload() = 0;

    // Wires the controls both trials share to their handlers: Continue, Set Boundary,
    // Submit and the tick of Timer1.
    template <typename Trial>
    void ConnectSharedControls(Trial& trial) {
        connect(Button(Control::Continue), &QAbstractButton::clicked, this,
                [&trial] { trial.Continue(); });
        connect(Button(Control::Bound), &QAbstractButton::clicked, this,
                [&trial] { trial.SetBoundary(); });
        connect(Button(Control::Submit), &QAbstractButton::clicked, this,
                [&trial] { trial.Submit(); });
        Ticks().SetHandler([&trial] { trial.Tick(); });
    }

    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    TrialEnvironment env_;
    QScreen* screen_;
    QLabel* pct_ = nullptr;
    QHash<Control, QWidget*> controls_;
    QHash<Control, ControlDesign> designs_;
    int pctDesignWidth_;
    TickSource ticks_;
    bool unloaded_ = false;
};

}  // namespace bl
