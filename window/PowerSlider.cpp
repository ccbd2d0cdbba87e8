// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/PowerSlider.h"

namespace window {

PowerSlider::PowerSlider(int value, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(kMinValue, kMaxValue);
  setSingleStep(1);
  // Page Up/Down and clicks beside the thumb move by one position, like the arrow keys.
  setPageStep(1);
  setValue(value);
}

}  // namespace window
