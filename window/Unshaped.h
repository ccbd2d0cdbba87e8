// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QWidget>

namespace window {

// Digits, hexadecimal and the box's ASCII need none of the shaping (ligatures, contextual forms)
// that Qt otherwise runs through HarfBuzz on every layout of a text; for text laid out again on
// every frame, skipping it saves a tenth of the program's time. Only the strategy is set, so the
// widget still takes every other attribute of its font from its parent.
inline void LayOutWithoutShaping(QWidget* widget) {
  QFont font;
  font.setStyleStrategy(QFont::PreferNoShaping);
  widget->setFont(font);
}

}  // namespace window
