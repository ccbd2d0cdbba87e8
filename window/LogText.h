// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Texts on their way into the log. The log list and the automation's log events take each byte
// of a line as one Latin-1 character, so that a reply of the box shows byte for byte. Texts of
// the operator's (a port's name, a file's path) come as Unicode or UTF-8 and are turned into that
// form first, or their bytes would show one by one ("port-é" as "port-Ã©").

#include <QString>
#include <cstdint>
#include <span>
#include <string>

namespace window {

// `text` one byte a character; a character beyond Latin-1 shows as "?".
std::string LogText(const QString& text);

// Bytes sent to the box as their sent line shows them after its mark: two upper-case hex digits
// each, one space between ("91 FF").
std::string SentText(std::span<const std::uint8_t> bytes);

// A line of the link's: its own words are ASCII and its other bytes the box's, as they came,
// apart from the port's name, which it holds as the window gave it (`utf8Name`). Each place
// that holds the name shows it as LogText does.
std::string WithNameShown(std::string line, const std::string& utf8Name);

// The system's local time's offset from UTC at an instant in milliseconds since 1970 UTC, in
// seconds: what the log's times are shown in (loglines::TimeOfDay).
std::int64_t LocalUtcOffset(std::int64_t utcMs);

}  // namespace window
