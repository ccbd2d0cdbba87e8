// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding a text in the log's lines, ignoring case: Unicode's simple case folding within
// Latin-1 (a character whose folded form lies outside Latin-1, as the micro sign's does, matches
// only itself). A match lies inside one line; dump lines are searched in the text they show.

#include <string_view>

#include "loglines/Store.h"

namespace loglines {

// The next row after `from` (or before it, backwards) whose text holds the Latin-1 `text`,
// wrapping around the end; `from` itself is looked at last, and a `from` outside the rows starts
// at the first (or, backwards, the last) row. -1 when no row holds it or `text` is empty.
int Find(const Store& store, std::string_view text, int from, bool forward);

}  // namespace loglines
