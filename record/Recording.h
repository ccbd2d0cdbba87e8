// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recording of the inputs: one row for every sensor frame the program accepted, as CSV after
// RFC 4180 (a header row, comma-separated fields, CRLF line ends), so that it opens as it is in a
// spreadsheet and in pandas:
//
//   time,elapsed_ms,stop_button,in1_on,in1_value,in1_angle,...,in8_on,in8_value,in8_angle
//   2026-12-22T11:07:29.123+01:00,0,0,1,1023,0,...
//
// time is the wall clock in ISO 8601 with milliseconds and the UTC offset of the local time it was
// taken in; elapsed_ms counts from the start of the recording on a steady clock, so it never runs
// back when the wall clock is set; the flags are 0 or 1, values 0..1023, angles 0..15.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/FrameInputs.h"

namespace record {

inline constexpr int kInputs = device::protocol::kChannels;

using WallClock = std::chrono::sys_time<std::chrono::milliseconds>;

using Input = device::Input;

struct Row {
  WallClock time{};            // the instant, in UTC
  int utcOffsetMinutes = 0;    // of the local time the instant is written in
  std::int64_t elapsedMs = 0;  // since the recording started
  bool stopButton = false;
  std::array<Input, kInputs> inputs{};
  friend bool operator==(const Row&, const Row&) = default;
};

// The header row, CRLF included.
std::string HeaderLine();
// One row, CRLF included.
std::string RowLine(const Row& row);
// "2026-12-22T11:07:29.123+01:00": the instant as local time at the offset.
std::string FormatTime(WallClock time, int utcOffsetMinutes);

// Appends `field` to `line`, in double quotes when it holds a comma, a quote, CR or LF, with each
// quote doubled.
void AppendField(std::string& line, std::string_view field);

struct Reading {
  std::vector<Row> rows;
  // Empty when the whole text was read; otherwise "line N: what is wrong", N counting the text's
  // lines from 1, and `rows` holds nothing.
  std::string error;
};

// Reads the text of a recording. A leading UTF-8 byte order mark (spreadsheets write one), quoted
// fields, LF line ends and a missing line end after the last row are taken; anything else that is
// not a recording, such as a wrong header, a row of the wrong length, a value out of range, an
// on-flag that the box could not have sent with its value, or elapsed_ms running back, is refused.
[[nodiscard]] Reading ReadRecording(std::string_view text);

// Reads the file at `path`; a file that cannot be read is an error that names it and says why.
[[nodiscard]] Reading ReadRecordingFile(const std::string& path);

}  // namespace record
