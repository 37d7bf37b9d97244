#pragma once

#include <QImage>
#include <QSize>

namespace bl {

// Draws the egg for a stimulus value in [-8, 8]: round, pale and plain at -8, elongated,
// darker and densely speckled at 8, changing smoothly and monotonically in between. The
// picture carries no number or mark that shows the value. Deterministic.
QImage DrawEgg(double value, QSize size);

}  // namespace bl
