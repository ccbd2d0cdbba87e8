// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/ChartColours.h"

#include <algorithm>
#include <cmath>

namespace window {

namespace {

// Okabe and Ito, "Color Universal Design" (2008), in the order the inputs take them; black last.
constexpr std::array<QRgb, chart::kInputs> kOkabeIto = {0x0072b2, 0xd55e00, 0x009e73, 0xcc79a7,
                                                        0x56b4e9, 0xe69f00, 0xf0e442, 0x000000};
constexpr QRgb kDarkGroundBlack = 0xe0e0e0;
// What WCAG asks of lines and other graphics against their ground.
constexpr double kLineContrast = 3.0;
// How much of the text colour the grid takes: far enough from the ground to see, never loud.
constexpr double kGridShare = 0.18;

double Luminance(const QColor& colour) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

QColor Mix(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// Moves the colour's lightness away from the ground's until the two stand apart enough.
QColor StandingOut(QColor colour, const QColor& ground, bool darkGround) {
  float hue = 0;
  float saturation = 0;
  float lightness = 0;
  colour.getHslF(&hue, &saturation, &lightness);
  while (ContrastRatio(colour, ground) < kLineContrast && lightness > 0.0F && lightness < 1.0F) {
    lightness = std::clamp(lightness + (darkGround ? 0.01F : -0.01F), 0.0F, 1.0F);
    colour = QColor::fromHslF(hue, saturation, lightness);
  }
  return colour;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ChartColours ChartColoursFor(const QPalette& palette) {
  ChartColours colours;
  colours.ground = palette.color(QPalette::Base);
  colours.grid = Mix(colours.ground, palette.color(QPalette::Text), kGridShare);
  const bool dark = Luminance(colours.ground) < Luminance(palette.color(QPalette::Text));
  for (std::size_t i = 0; i < colours.inputs.size(); ++i) {
    const QRgb rgb = dark && kOkabeIto[i] == 0 ? kDarkGroundBlack : kOkabeIto[i];
    colours.inputs[i] = StandingOut(QColor(rgb), colours.ground, dark);
  }
  return colours;
}

}  // namespace window
