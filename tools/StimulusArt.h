#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSize>

#include <vector>

class QPainter;

namespace bl {

// What the egg of a stimulus value is made of, in the pixels of a picture of `size`.
struct EggDrawing {
    struct Speckle {
        QPointF centre;
        QSizeF radii;
        QColor colour;
    };
    double scale = 1.0;
    QPointF shadowCentre;
    QSizeF shadowRadii;
    QPainterPath outline;
    QColor shell;
    QPointF lightFocus;  // the shell's shading: a radial gradient from here
    double lightRadius = 0.0;
    std::vector<Speckle> speckles;  // clipped to the outline
};
EggDrawing DrawingOf(double value, QSizeF size);
void PaintEgg(QPainter& painter, const EggDrawing& drawing);

// Draws the egg for a stimulus value in [-8, 8]: round, pale and plain at -8, elongated,
// darker and densely speckled at 8, changing smoothly and monotonically in between. The
// picture carries no number or mark that shows the value. Deterministic.
// `transparentBackground` leaves all but the egg and its shadow transparent (the icon).
QImage DrawEgg(double value, QSize size, bool transparentBackground = false);

// The same egg as an SVG document `side` pixels square, on a transparent background (the
// program's scalable icon).
QByteArray EggSvg(double value, int side);

}  // namespace bl
