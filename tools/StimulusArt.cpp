/*
 * Turns a stimulus value into a picture of an egg whose shape, colour and speckles follow that
 * value. DrawingOf works out the geometry and colours in picture pixels, and two outputs read the
 * result: DrawEgg has PaintEgg draw it into an image, while EggSvg writes the same shapes as text.
 * Both lay down shadow, shell and clipped speckles in that order, with the same gradient stops and
 * stroke, so a change to one must be made in the other too.
 */
#include "StimulusArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>

namespace bl {

namespace {

constexpr int kSpeckles = 260;
const QColor kBackgroundColour(206, 212, 218);
const QColor kShadowColour(160, 166, 172);

// A small fixed generator, so that every value draws the same speckle places.
struct Lcg {
    uint32_t state;
    double Next() {
        // The state is meant to wrap at 32 bits. Dropping the low 8 bits, the least random ones,
        // leaves 24, and dividing by 2 to the 24th gives a number from 0 to just below 1.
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
    // The max keeps sqrt from a negative argument, and so from NaN, if y strays past -1 or 1.
    const double base = std::sqrt(std::max(0.0, 1.0 - y * y));
    return base * (1.0 + 0.16 * y);  // the lower end is the broader one
}

}  // namespace

EggDrawing DrawingOf(double value, QSizeF size) {
    EggDrawing d;
    // Values beyond -8 or 8 draw as the nearer end; value 0 gives t = 0.5.
    const double t = std::clamp((value + 8.0) / 16.0, 0.0, 1.0);
    const double w = size.width();
    const double h = size.height();
    // The smaller ratio makes the egg fit both ways: 604 by 455 gives 1, 302 by 455 gives 0.5.
    const double scale = std::min(w / 604.0, h / 455.0);
    d.scale = scale;

    // Elongation grows with the value while the egg keeps about the same area.
    const double aspect = 1.05 + 0.6 * t;
    const double area = 160.0 * 160.0 * 1.25 * scale * scale;
    // halfW * halfH is area * 0.92 * 0.92 for every aspect. At scale 1 the half sizes run from
    // about 161 by 169 at t = 0 to 128 by 211 at t = 1.
    const double halfW = std::sqrt(area / aspect) * 0.92;
    const double halfH = halfW * aspect;
    const QPointF centre(w / 2.0, h / 2.0 - 6.0 * scale);

    // Shadow on the ground.
    d.shadowCentre = QPointF(centre.x(), centre.y() + halfH * 0.96);
    d.shadowRadii = QSizeF(halfW * 0.85, 12.0 * scale);

    const int steps = 240;
    for (int i = 0; i <= steps; ++i) {
        const double angle = 2.0 * M_PI * i / steps;
        // Angle 0 is the top; the first half turn goes down the right side, the second comes up
        // the left.
        const double y = -std::cos(angle);
        const double x = std::sin(angle) >= 0 ? HalfWidth(y) : -HalfWidth(y);
        const QPointF point(centre.x() + x * halfW, centre.y() + y * halfH);
        if (i == 0) {
            d.outline.moveTo(point);
        } else {
            d.outline.lineTo(point);
        }
    }
    d.outline.closeSubpath();

    const QColor pale(246, 241, 226);
    const QColor dark(176, 140, 98);
    d.shell = Mix(pale, dark, t);
    d.lightFocus = QPointF(centre.x() - halfW * 0.35, centre.y() - halfH * 0.4);
    d.lightRadius = halfH * 1.6;

    // Speckles: more of them, larger and darker as the value grows.
    Lcg random{12345u};
    // At value 0 this is 130, so speckles 0 to 129 are full. At 0.05 it is 130.8125, and speckle
    // 130 joins with a fade of 0.8125.
    const double shown = kSpeckles * t;
    for (int i = 0; i < kSpeckles; ++i) {
        // Every speckle takes three numbers in a fixed order, so its relative place does not
        // depend on the value; an extra draw here would move the later ones.
        const double sy = random.Next() * 2.0 - 1.0;
        const double sx = (random.Next() * 2.0 - 1.0) * HalfWidth(sy);
        const double size01 = random.Next();
        const double fade = std::clamp(shown - i, 0.0, 1.0);  // the newest speckle fades in
        if (fade <= 0.0) {
            continue;
        }
        const double radius = (1.5 + 3.5 * size01) * (0.6 + 0.8 * t) * scale;
        // The fade mixes colours and leaves alpha alone: near 0 a speckle has the shell's own
        // colour, so it does not pop up suddenly.
        d.speckles.push_back(
            {QPointF(centre.x() + sx * halfW * 0.92, centre.y() + sy * halfH * 0.92),
             QSizeF(radius, radius * (0.7 + 0.3 * size01)),
             Mix(d.shell, QColor(70, 45, 25), (0.35 + 0.5 * t) * fade)});
    }
    return d;
}

void PaintEgg(QPainter& p, const EggDrawing& d) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kShadowColour);
    p.drawEllipse(d.shadowCentre, d.shadowRadii.width(), d.shadowRadii.height());
    QRadialGradient shading(d.lightFocus, d.lightRadius);
    shading.setColorAt(0.0, d.shell.lighter(112));
    shading.setColorAt(0.7, d.shell);
    shading.setColorAt(1.0, d.shell.darker(135));
    p.setBrush(shading);
    p.setPen(QPen(d.shell.darker(150), 1.5 * d.scale));
    p.drawPath(d.outline);
    // Cuts off speckles that overhang the edge. The clip stays set on the painter after the
    // return, so a caller drawing more must reset it.
    p.setClipPath(d.outline);
    p.setPen(Qt::NoPen);
    for (const EggDrawing::Speckle& speckle : d.speckles) {
        p.setBrush(speckle.colour);
        p.drawEllipse(speckle.centre, speckle.radii.width(), speckle.radii.height());
    }
}

QImage DrawEgg(double value, QSize size, bool transparentBackground) {
    QImage image(
        size, transparentBackground ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the transparent case needs a fill as well.
    image.fill(transparentBackground ? QColor(Qt::transparent) : kBackgroundColour);
    QPainter p(&image);
    PaintEgg(p, DrawingOf(value, QSizeF(size)));
    p.end();
    return image;
}

QByteArray EggSvg(double value, int side) {
    const EggDrawing d = DrawingOf(value, QSizeF(side, side));
    const auto number = [](double v) { return QByteArray::number(v, 'f', 2); };
    const auto colour = [](const QColor& c) { return c.name(QColor::HexRgb).toLatin1(); };
    QByteArray path;
    for (int i = 0; i < d.outline.elementCount(); ++i) {
        const QPainterPath::Element e = d.outline.elementAt(i);
        // DrawingOf builds the outline from straight lines only, so every element after the first
        // is an L; a curve there would need its own case here.
        path += (i == 0 ? "M" : " L") + number(e.x) + ' ' + number(e.y);
    }
    path += " Z";
    const QByteArray s = QByteArray::number(side);
    QByteArray svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        s + "\" height=\"" + s + "\" viewBox=\"0 0 " + s + ' ' + s + "\">\n";
    svg += "  <title>Boundary Lab</title>\n  <defs>\n";
    // The coordinates are picture pixels, hence userSpaceOnUse; the SVG default would read them as
    // fractions of the shape's box.
    svg += "    <radialGradient id=\"shell\" gradientUnits=\"userSpaceOnUse\" cx=\"" +
           number(d.lightFocus.x()) + "\" cy=\"" + number(d.lightFocus.y()) + "\" r=\"" +
           number(d.lightRadius) + "\">\n";
    svg += "      <stop offset=\"0\" stop-color=\"" + colour(d.shell.lighter(112)) + "\"/>\n";
    svg += "      <stop offset=\"0.7\" stop-color=\"" + colour(d.shell) + "\"/>\n";
    svg += "      <stop offset=\"1\" stop-color=\"" + colour(d.shell.darker(135)) + "\"/>\n";
    svg += "    </radialGradient>\n    <clipPath id=\"egg\"><path d=\"" + path +
           "\"/></clipPath>\n  </defs>\n";
    svg += "  <ellipse cx=\"" + number(d.shadowCentre.x()) + "\" cy=\"" +
           number(d.shadowCentre.y()) + "\" rx=\"" + number(d.shadowRadii.width()) + "\" ry=\"" +
           number(d.shadowRadii.height()) + "\" fill=\"" + colour(kShadowColour) + "\"/>\n";
    svg += "  <path d=\"" + path + "\" fill=\"url(#shell)\" stroke=\"" +
           colour(d.shell.darker(150)) + "\" stroke-width=\"" + number(1.5 * d.scale) + "\"/>\n";
    svg += "  <g clip-path=\"url(#egg)\">\n";
    for (const EggDrawing::Speckle& speckle : d.speckles) {
        svg += "    <ellipse cx=\"" + number(speckle.centre.x()) + "\" cy=\"" +
               number(speckle.centre.y()) + "\" rx=\"" + number(speckle.radii.width()) +
               "\" ry=\"" + number(speckle.radii.height()) + "\" fill=\"" + colour(speckle.colour) +
               "\"/>\n";
    }
    svg += "  </g>\n</svg>\n";
    return svg;
}

}  // namespace bl
