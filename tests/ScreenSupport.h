#pragma once

#include "core/wheel/WheelInput.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace bl::test {

// Writes small stimulus pictures for every value text from -8.00 to 8.00 into folder/images;
// their width varies with the value, so that a test sees the box take each picture's size.
inline void WriteTestPictures(const QString& folder) {
    QDir().mkpath(folder + QStringLiteral("/images"));
    for (int i = -160; i <= 160; ++i) {
        QImage image(40 + (i + 160) % 7, 30, QImage::Format_RGB32);
        image.fill(QColor(128 + i / 2, 128, 128));
        const QString text = QString::asprintf("%.2f", i * 0.05)
                                 .replace(QStringLiteral("-0.00"), QStringLiteral("0.00"));
        image.save(folder + QStringLiteral("/images/w_") + text + QStringLiteral(".jpg"), "JPEG");
    }
}

// Sends a wheel event to the top-level window of `widget`, as the window system would, with
// the pointer at `global`.
inline void SendWheel(QWidget* widget, QPoint global, int delta,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool vertical = true) {
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = window->mapFromGlobal(global);
    QWheelEvent event(local, QPointF(global), QPoint(),
                      vertical ? QPoint(0, delta) : QPoint(delta, 0), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &event);
}

inline QPoint CentreOf(const QWidget* widget) {
    return widget->mapToGlobal(QPoint(widget->width() / 2, widget->height() / 2));
}

}  // namespace bl::test
