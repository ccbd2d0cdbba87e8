// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The log's rows as text for a file or the clipboard: each row as its time of day (or, for the
// file the log is written to as it grows, its date and time), a tab, its text in UTF-8 and "\n".
// A CR or LF inside a line (a reply from the box may hold them) becomes a space, so that one row
// stays one line.

#include <functional>
#include <string>
#include <string_view>

#include "loglines/Store.h"
#include "loglines/TimeOfDay.h"

namespace loglines {

// How a row's time is written: as TimeOfDay::Write does, or as TimeOfDay::AppendDateTime does.
enum class Stamp { kTimeOfDay, kDateTime };

// Appends one row as text, "\n" included.
void AppendRow(const TimeOfDay& time, Stamp stamp, const Store::Kept& row, std::string& out);

// Hands rows `first` to `last` (those of them the store has; none when `first` is negative) to
// `sink`, in pieces of about a megabyte; stops when `sink` returns false, and returns false then.
bool WriteRows(const Store& store, const TimeOfDay& time, int first, int last,
               const std::function<bool(std::string_view)>& sink, Stamp stamp = Stamp::kTimeOfDay);

}  // namespace loglines
