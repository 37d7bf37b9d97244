#pragma once

#include "kernel/trial/WindowDesign.h"

#include <QRect>

namespace bl {

int TwipsToPixels(float twips);

// A design rectangle in twips, in logical pixels.
QRect TwipsRect(int left, int top, int width, int height);

}  // namespace bl
