/*
 * Packs mouse buttons and keyboard modifiers into the key-state bits of a wheel call, and tests a
 * point against a window rectangle.
 */
#include "core/wheel/WheelInput.h"

namespace bl {

// Left button with Ctrl gives 1 | 8 = 9. Buttons and modifiers not tested here, such as Alt, add
// nothing.
int32_t MouseKeysFrom(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    int32_t keys = 0;
    if (buttons & Qt::LeftButton) {
        keys |= mousekeys::kLeftButton;
    }
    if (buttons & Qt::RightButton) {
        keys |= mousekeys::kRightButton;
    }
    if (modifiers & Qt::ShiftModifier) {
        keys |= mousekeys::kShift;
    }
    if (modifiers & Qt::ControlModifier) {
        keys |= mousekeys::kControl;
    }
    if (buttons & Qt::MiddleButton) {
        keys |= mousekeys::kMiddleButton;
    }
    if (buttons & Qt::BackButton) {
        keys |= mousekeys::kExtraButton1;
    }
    if (buttons & Qt::ForwardButton) {
        keys |= mousekeys::kExtraButton2;
    }
    return keys;
}

bool PointInRect(const WindowRect& rect, int32_t x, int32_t y) {
    // In a rectangle from (0, 0) to (100, 50) the point (100, 50) is inside and (101, 50) is not.
    return x >= rect.left && y >= rect.top && y <= rect.bottom && x <= rect.right;
}

}  // namespace bl
