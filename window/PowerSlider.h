// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The power slider of an output row: eight positions, 0 at the left end and 7 at the right.
//
// QSlider already gives most of what the row needs: valueChanged is raised for every change of
// position, whether the operator or code made it, and not for a value it already holds, and
// setValue clamps to the range. What changes here is the mouse: a click beside the thumb moves
// one step towards the click, as on the slider operators know, instead of Qt's page jump.

#include <QSlider>

namespace window {

class PowerSlider : public QSlider {
  Q_OBJECT

 public:
  static constexpr int kMinValue = 0;
  static constexpr int kMaxValue = 7;

  // Starts at `value` without raising a change: the window sets the initial position before it
  // connects a handler.
  explicit PowerSlider(int value, QWidget* parent = nullptr);
};

}  // namespace window
