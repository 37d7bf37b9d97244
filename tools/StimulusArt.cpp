#include "StimulusArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>

namespace bl {

namespace {

constexpr int kSpeckles = 260;

// A small fixed generator, so that every value draws the same speckle places.
struct Lcg {
    uint32_t state;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
};

QColor Mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Half-width of the egg at height y (from -1 at the top to 1 at the bottom), as a fraction.
double HalfWidth(double y) {
    const double base = std::sqrt(std::max(0.0, 1.0 - y * y));
    return base * (1.0 + 0.16 * y);  // the lower end is the broader one
}

}  // namespace

QImage DrawEgg(double value, QSize size) {
    const double t = std::clamp((value + 8.0) / 16.0, 0.0, 1.0);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(206, 212, 218));

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double w = size.width();
    const double h = size.height();
    const double scale = std::min(w / 604.0, h / 455.0);

    // Elongation grows with the value while the egg keeps about the same area.
    const double aspect = 1.05 + 0.6 * t;
    const double area = 160.0 * 160.0 * 1.25 * scale * scale;
    const double halfW = std::sqrt(area / aspect) * 0.92;
    const double halfH = halfW * aspect;
    const QPointF centre(w / 2.0, h / 2.0 - 6.0 * scale);

    // Shadow on the ground.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 166, 172));
    p.drawEllipse(QPointF(centre.x(), centre.y() + halfH * 0.96), halfW * 0.85, 12.0 * scale);

    QPainterPath egg;
    const int steps = 240;
    for (int i = 0; i <= steps; ++i) {
        const double angle = 2.0 * M_PI * i / steps;
        const double y = -std::cos(angle);
        const double x = std::sin(angle) >= 0 ? HalfWidth(y) : -HalfWidth(y);
        const QPointF point(centre.x() + x * halfW, centre.y() + y * halfH);
        if (i == 0) {
            egg.moveTo(point);
        } else {
            egg.lineTo(point);
        }
    }
    egg.closeSubpath();

    const QColor pale(246, 241, 226);
    const QColor dark(176, 140, 98);
    const QColor shell = Mix(pale, dark, t);
    QRadialGradient shading(QPointF(centre.x() - halfW * 0.35, centre.y() - halfH * 0.4),
                            halfH * 1.6);
    shading.setColorAt(0.0, shell.lighter(112));
    shading.setColorAt(0.7, shell);
    shading.setColorAt(1.0, shell.darker(135));
    p.setBrush(shading);
    p.setPen(QPen(shell.darker(150), 1.5 * scale));
    p.drawPath(egg);

    // Speckles: more of them, larger and darker as the value grows.
    p.setClipPath(egg);
    p.setPen(Qt::NoPen);
    Lcg random{12345u};
    const double shown = kSpeckles * t;
    for (int i = 0; i < kSpeckles; ++i) {
        const double sy = random.Next() * 2.0 - 1.0;
        const double sx = (random.Next() * 2.0 - 1.0) * HalfWidth(sy);
        const double size01 = random.Next();
        const double fade = std::clamp(shown - i, 0.0, 1.0);  // the newest speckle fades in
        if (fade <= 0.0) {
            continue;
        }
        const double radius = (1.5 + 3.5 * size01) * (0.6 + 0.8 * t) * scale;
        QColor speckle = Mix(shell, QColor(70, 45, 25), (0.35 + 0.5 * t) * fade);
        p.setBrush(speckle);
        p.drawEllipse(QPointF(centre.x() + sx * halfW * 0.92, centre.y() + sy * halfH * 0.92),
                      radius, radius * (0.7 + 0.3 * size01));
    }
    p.end();
    return image;
}

}  // namespace bl
