#include "screens/WheelRouter.h"

#include <QEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace bl {

WheelRouter::WheelRouter(QWidget* window, WheelTarget* target) : widget_(window), target_(target) {
    window->winId();  // makes sure the native window exists
    window_ = window->windowHandle();
    if (window_ != nullptr) {
        window_->installEventFilter(this);
    }
}

WheelRouter::~WheelRouter() {
    Detach();
}

void WheelRouter::Detach() {
    if (window_ != nullptr) {
        window_->removeEventFilter(this);
        window_ = nullptr;
    }
}

bool WheelRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || watched != window_ || widget_.isNull()) {
        return false;
    }
    const auto* wheel = static_cast<const QWheelEvent*>(event);
    // With Alt held, Qt on X11 gives a wheel notch as a horizontal delta: the notch is still
    // one of the wheel's (the key flags have no bit for Alt). A horizontal delta without Alt
    // (a tilt wheel, a touchpad's sideways swipe) moves nothing.
    const QPoint delta = wheel->angleDelta();
    const bool altSwapped = delta.y() == 0 && wheel->modifiers().testFlag(Qt::AltModifier);
    const int32_t rotation = altSwapped ? delta.x() : delta.y();
    if (rotation == 0) {
        return false;
    }
    const QPoint global = wheel->globalPosition().toPoint();
    if (PointInWindow(widget_, global.x(), global.y())) {
        ++routed_;
        const int32_t keys = MouseKeysFrom(wheel->buttons(), wheel->modifiers());
        constexpr int32_t kNotch = 120;
        if (rotation % kNotch == 0) {
            target_->MouseWheel(keys, rotation, global.x(), global.y());
            return false;
        }
        // Eighths have the page's sign there: down positive.
        const int notches = pieces_.Notches(WheelUnit::Eighths, -static_cast<double>(rotation),
                                            static_cast<double>(wheel->timestamp()));
        for (int i = 0; i < std::abs(notches); ++i) {
            target_->MouseWheel(keys, notches > 0 ? kNotch : -kNotch, global.x(), global.y());
        }
    }
    return false;  // the event goes on to the window's ordinary handling
}

bool PointInWindow(const QWidget* widget, int32_t x, int32_t y) {
    if (widget == nullptr) {
        return false;
    }
    QRect outer;
    if (widget->isWindow()) {
        outer = widget->frameGeometry();
    } else {
        outer = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }
    const WindowRect rect{outer.left(), outer.top(), outer.left() + outer.width(),
                          outer.top() + outer.height()};
    return PointInRect(rect, x, y);
}

}  // namespace bl
