// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Diagnostics.h"

namespace window {

Q_LOGGING_CATEGORY(Diagnostics, "vantorel")

}  // namespace window
