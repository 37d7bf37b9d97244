#pragma once

#include "core/wheel/WheelInput.h"

class QWidget;
class QWindow;

namespace bl {

// Routes the wheel to a trial screen: an event filter on the screen's top-level window sees
// every wheel event once, whichever child has the focus or lies under the pointer, before the
// window's ordinary handling, and calls the screen's MouseWheel when the pointer lies within
// the window's outer rectangle. Events with only a horizontal delta are not routed.
void HookWheel(QWidget* form, WheelTarget* target);
void UnhookWheel(QWidget* form);

// The hooked screen whose window is `window`, or nullptr.
WheelTarget* TargetOfWindow(const QWindow* window);

// Whether the screen point lies in the widget's outer rectangle (the frame of a top-level
// window, the screen rectangle of a child), right and bottom one past, all edges inside.
bool PointInWindow(const QWidget* widget, int32_t x, int32_t y);

}  // namespace bl
