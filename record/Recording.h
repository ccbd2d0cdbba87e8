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
#include <cstddef>
#include <cstdint>
#include <memory>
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

// A row that runs longer than this (its line end included) is refused: a recording's rows are
// some 120 characters, and a file that is no recording must not be gathered up whole.
inline constexpr std::size_t kMaxRowBytes = 1024;

// Why a recording is neither read from nor written to a device (/dev/zero would be read without
// end), a pipe (which waits for the other end) or a socket.
inline constexpr std::string_view kNotARegularFile =
    "not a regular file, but a device, a pipe or a socket";

struct Reading {
  std::vector<Row> rows;
  // Empty when the whole text was read; otherwise "line N: what is wrong", N counting the text's
  // lines from 1, and `rows` holds nothing.
  std::string error;
};

// Reads a recording row by row, holding only the row at hand, whatever the size of the text.
// A leading UTF-8 byte order mark (spreadsheets write one), quoted fields, LF line ends and a
// missing line end after the last row are taken; anything else that is not a recording, such as
// a wrong header, a row of the wrong length or longer than kMaxRowBytes, a value out of range, an
// on-flag that the box could not have sent with its value, or elapsed_ms running back, is refused.
// A field quoted in a message is cut after its first 80 characters.
class RecordingReader {
 public:
  // Reads `text`.
  static std::unique_ptr<RecordingReader> OfText(std::string text);
  // Reads the file at `path` as it goes. Anything but a regular file (a folder, a device such as
  // /dev/zero, a pipe or a socket) is refused before it is opened, so that nothing waits for a
  // writer or reads without end: see Error.
  static std::unique_ptr<RecordingReader> OfFile(const std::string& path);
  ~RecordingReader();
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  // The next row, the header checked first. False at the end of the rows and on an error.
  bool Next(Row& row);
  // Back before the first row. False on an error.
  bool Rewind();

  // Empty while all is well and at the end of the rows; otherwise "line N: what is wrong" for
  // text that is no recording, N counting the lines from 1, or "cannot read FILE: why" (such as
  // "not a regular file, but a device, a pipe or a socket"). After an error nothing more is read.
  const std::string& Error() const { return error_; }

 private:
  class Source;
  class Splitter;
  explicit RecordingReader(std::unique_ptr<Source> source);
  bool Fail(std::string error);
  std::string CannotRead(const std::string& why) const;

  std::unique_ptr<Source> source_;
  std::unique_ptr<Splitter> splitter_;
  bool headerRead_ = false;
  bool previousValid_ = false;
  Row previous_{};
  std::string path_;
  std::string error_;
};

// Reads the whole text of a recording (see RecordingReader for what is taken).
[[nodiscard]] Reading ReadRecording(std::string_view text);

// Reads the whole file at `path`; a file that cannot be read is an error that names it and says
// why.
[[nodiscard]] Reading ReadRecordingFile(const std::string& path);

}  // namespace record
