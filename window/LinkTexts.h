// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The link and the serial ports are plain C++ and speak English: their error messages and the
// reasons beside them are put into the operator's language here, where the window shows them.
// The log keeps the link's own English lines.

#include <QString>
#include <string>

namespace window {

// `english` in the operator's language, under the context "Link": a text of the link's that
// names a port, a group or a byte count is matched with those parts in place, and they come back
// unchanged. A text the window does not know stays as it is.
QString LinkText(const std::string& english);

}  // namespace window
