#pragma once

#include "core/wheel/WheelInput.h"
#include "kernel/browser/WheelNotches.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace bl {

// Routes the wheel to a trial: an event filter on the trial window's top-level window sees
// every wheel event once, whichever child has the focus or lies under the pointer, before the
// window's ordinary handling, and calls the target's MouseWheel when the pointer lies within
// the window's outer rectangle. Events with only a horizontal delta are not routed, but for
// those with Alt held, which is how Qt on X11 delivers Alt with the wheel. An event of whole
// notches (a rotation of a multiple of 120, a mouse wheel's) is one call with its rotation; the
// pieces of a notch that a high-resolution wheel or a touchpad sends are summed by the page's
// rule (WheelNotches, in eighths of a degree) and each whole notch is a call of 120. The route
// lasts from construction to Detach or destruction.
class WheelRouter : public QObject {
  public:
    WheelRouter(QWidget* window, WheelTarget* target);
    ~WheelRouter() override;
    WheelRouter(const WheelRouter&) = delete;
    WheelRouter& operator=(const WheelRouter&) = delete;

    void Detach();
    bool attached() const { return window_ != nullptr; }
    // Wheel events taken for the target so far, pieces of a notch among them.
    int eventsRouted() const { return routed_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> widget_;
    QPointer<QWindow> window_;
    WheelTarget* target_;
    WheelNotches pieces_;
    int routed_ = 0;
};

// Whether the screen point lies in the widget's outer rectangle (the frame of a top-level
// window, the screen rectangle of a child), right and bottom one past, all edges inside.
bool PointInWindow(const QWidget* widget, int32_t x, int32_t y);

}  // namespace bl
