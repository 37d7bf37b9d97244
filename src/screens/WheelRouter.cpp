#include "screens/WheelRouter.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace bl {

namespace {

struct Hooked {
    QPointer<QWidget> form;
    WheelTarget* target = nullptr;
};

class Router : public QObject {
  public:
    QHash<const QWindow*, Hooked> windows;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) {
            return false;
        }
        const auto* window = qobject_cast<const QWindow*>(watched);
        const auto it = windows.constFind(window);
        if (it == windows.constEnd() || it->form.isNull()) {
            return false;
        }
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        const int32_t rotation = wheel->angleDelta().y();
        if (rotation == 0) {
            return false;
        }
        const QPoint global = wheel->globalPosition().toPoint();
        if (PointInWindow(it->form, global.x(), global.y())) {
            it->target->MouseWheel(MouseKeysFrom(wheel->buttons(), wheel->modifiers()), rotation,
                                   global.x(), global.y());
        }
        return false;  // the event goes on to the window's ordinary handling
    }
};

Router& TheRouter() {
    static Router router;
    return router;
}

}  // namespace

void HookWheel(QWidget* form, WheelTarget* target) {
    form->winId();  // makes sure the native window exists
    QWindow* window = form->windowHandle();
    if (window == nullptr) {
        return;
    }
    TheRouter().windows.insert(window, Hooked{form, target});
    window->installEventFilter(&TheRouter());
}

void UnhookWheel(QWidget* form) {
    QWindow* window = form->windowHandle();
    if (window == nullptr) {
        return;
    }
    window->removeEventFilter(&TheRouter());
    TheRouter().windows.remove(window);
}

WheelTarget* TargetOfWindow(const QWindow* window) {
    const auto it = TheRouter().windows.constFind(window);
    return it == TheRouter().windows.constEnd() || it->form.isNull() ? nullptr : it->target;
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
