// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one logging category of the program's Qt parts. What it says goes to stderr as
// "vantorel: ..." (Qt's default message pattern puts the category first), and
// QT_LOGGING_RULES="vantorel.warning=false" silences it. The command line's own usage and error
// text is output, not a diagnostic, and does not go through it.

#include <QLoggingCategory>

namespace window {

Q_DECLARE_LOGGING_CATEGORY(Diagnostics)

}  // namespace window
