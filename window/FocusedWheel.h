// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QComboBox;

namespace window {

// A combo box's wheel changes its choice only while the box has the keyboard focus, and the wheel
// never gives it the focus; otherwise the wheel goes on to the widget beneath. A pointer that
// slips over the box while the operator scrolls the page must not pick another port or span.
void TakeWheelOnlyWhenFocused(QComboBox* box);

}  // namespace window
