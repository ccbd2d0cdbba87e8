// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The message boxes a window or page would have shown, recorded in their place: a modal box
// would wait for a click that no test gives.

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <vector>

namespace support {

struct MessageBoxes {
  // The shower to hand to the window, in place of the real one.
  auto Shower() {
    return [this](const QString& text, const QString& reason) {
      texts << text;
      reasons << reason;
      shownAt.push_back(std::chrono::steady_clock::now());
      if (during) {
        during();
      }
    };
  }

  void Clear() {
    texts.clear();
    reasons.clear();
    shownAt.clear();
  }

  QStringList texts;
  QStringList reasons;  // beside each text, the line below it
  std::vector<std::chrono::steady_clock::time_point> shownAt;
  // Runs while each box is up, where the real box would run its own event loop.
  std::function<void()> during;
};

}  // namespace support
