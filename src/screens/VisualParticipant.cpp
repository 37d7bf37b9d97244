/*
 * Plays a trial through a chain of single-shot timers. Drive starts the participant's trial and
 * queues the first Step; each Step copies the window's state into an observation, asks the
 * participant for an action, performs it after its delay and steps again. The chain ends when the
 * window is gone or finished, so the next trial needs a new Drive.
 */
#include "screens/VisualParticipant.h"

#include "core/pilot/Simulation.h"
#include "core/trial/FilePaths.h"
#include "screens/TrialWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

namespace bl {

void VisualParticipant::Drive(TrialWindow& window) {
    window_ = &window;
    const TrialParameters& p = window.parameters();
    participant_.StartTrial(ParticipantEpsilon(p, window.environment()));
    QTimer::singleShot(0, this, &VisualParticipant::Step);
}

void VisualParticipant::Step() {
    if (window_.isNull() || window_->finished()) {
        return;
    }
    TrialWindow& window = *window_;
    TrialObservation seen;
    seen.active = window.kind() == TrialKind::Active;
    for (const Control c : {Control::Hatch, Control::Continue, Control::SetBoundary,
                            Control::Submit, Control::Start, Control::Green, Control::Red}) {
        QWidget* widget = c == Control::Green || c == Control::Red
                              ? static_cast<QWidget*>(window.Indicator(c))
                              : static_cast<QWidget*>(window.Button(c));
        if (widget != nullptr) {
            // isHidden() reads the widget's own flag, so a control counts as visible even while
            // its window is not on screen.
            seen.visible[static_cast<std::size_t>(c)] = !widget->isHidden();
            seen.enabled[static_cast<std::size_t>(c)] = widget->isEnabled();
        }
    }
    seen.timerRunning = window.ticks().isEnabled();
    seen.stimulusValue = window.stimulusValue();
    seen.answerValue = window.answerValue();
    const ParticipantAction action = participant_.Next(seen);
    if (action.kind == ParticipantAction::Kind::Wait) {
        // Nothing to do yet: the state is read afresh in 5 ms, and the action's delayMs is not
        // used.
        QTimer::singleShot(5, this, &VisualParticipant::Step);
        return;
    }
    QTimer::singleShot(action.delayMs, this, [this, action] {
        // The trial may have ended during the delay, so the window is checked again before it is
        // touched.
        if (window_.isNull() || window_->finished()) {
            return;
        }
        if (action.kind == ParticipantAction::Kind::Press) {
            if (QPushButton* button = window_->Button(action.control)) {
                button->click();
            }
        } else {
            QLabel* picture = window_->Picture();
            const QPoint global =
                picture->mapToGlobal(QPoint(picture->width() / 2, picture->height() / 2));
            QWindow* handle = window_->windowHandle();
            // One wheel notch is 120, in eighths of a degree (15 degrees); positive turns up.
            const int delta = action.kind == ParticipantAction::Kind::WheelUp ? 120 : -120;
            QWheelEvent event(handle->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            // sendEvent returns after delivery, so the event can live on the stack and the next
            // Step sees its effect.
            QApplication::sendEvent(handle, &event);
        }
        Step();
    });
}

}  // namespace bl
