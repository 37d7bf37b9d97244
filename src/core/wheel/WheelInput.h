#pragma once

#include <Qt>

#include <cstdint>

namespace bl {

// Key-state flags of a wheel call, as a bit set: 1 left button, 2 right, 4 Shift, 8 Ctrl,
// 16 middle, 32 and 64 the extra buttons.
namespace mousekeys {
inline constexpr int32_t kLeftButton = 0x0001;
inline constexpr int32_t kRightButton = 0x0002;
inline constexpr int32_t kShift = 0x0004;
inline constexpr int32_t kControl = 0x0008;
inline constexpr int32_t kMiddleButton = 0x0010;
inline constexpr int32_t kExtraButton1 = 0x0020;
inline constexpr int32_t kExtraButton2 = 0x0040;
}  // namespace mousekeys

int32_t MouseKeysFrom(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// A window's outer rectangle in screen pixels; right and bottom lie one past the window.
struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// True when (x, y) lies in the rectangle, all four edges included.
bool PointInRect(const WindowRect& rect, int32_t x, int32_t y);

// What a trial window offers the wheel router.
class WheelTarget {
  public:
    virtual ~WheelTarget() = default;
    virtual void MouseWheel(int32_t mouseKeys, int32_t rotation, int32_t xpos, int32_t ypos) = 0;
};

}  // namespace bl
