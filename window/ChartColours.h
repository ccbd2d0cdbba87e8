// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The strip chart's colours, taken from the window's palette: the plot's ground is the palette's
// base, its ink the palette's text, and the eight inputs get the Okabe-Ito colours, which stay
// apart for readers with any of the common colour-vision deficiencies. Black turns light grey on
// a dark ground, and a colour too faint against the ground (yellow on white, blue on near-black)
// is darkened or lightened, keeping its hue, until its lines stand out at 3:1.

#include <QColor>
#include <QPalette>
#include <array>

#include "chart/History.h"

namespace window {

struct ChartColours {
  QColor ground;  // inside the plot area
  QColor grid;
  std::array<QColor, chart::kInputs> inputs;
};

ChartColours ChartColoursFor(const QPalette& palette);

// The WCAG contrast ratio of two colours, 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

}  // namespace window
