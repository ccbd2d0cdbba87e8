// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace window {

// Shows a modal message box and returns once the operator has closed it. `reason`, when not
// empty, says why, below the text and smaller. The window and its pages take one, so that the
// tests can record the boxes instead of waiting on them.
using MessageShower = std::function<void(const QString& text, const QString& reason)>;

}  // namespace window
