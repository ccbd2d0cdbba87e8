// SPDX-License-Identifier: GPL-3.0-or-later
// The recording's reader on arbitrary text. Whatever it is given, the reader either names the
// line and the fault and keeps no rows, or returns rows that hold only what the box can show and
// that come back the same when written out and read again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "record/Recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::Check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const record::Reading reading = record::ReadRecording(text);
  if (!reading.error.empty()) {
    Check(reading.rows.empty(), "a refused text keeps no rows");
    Check(reading.error.starts_with("line ") && reading.error.find(": ") != std::string::npos,
          "a refusal names its line");
    return 0;
  }
  std::string written = record::HeaderLine();
  std::int64_t elapsed = 0;
  for (const record::Row& row : reading.rows) {
    Check(row.elapsedMs >= elapsed, "elapsed_ms never runs back");
    elapsed = row.elapsedMs;
    for (const record::Input& input : row.inputs) {
      Check(input.value >= 0 && input.value <= 1023, "value in 0..1023");
      Check(input.angle >= 0 && input.angle <= 15, "angle in 0..15");
      Check(input.on == (input.value >= 184 && input.value <= 187), "on exactly at 184..187");
    }
    written += record::RowLine(row);
  }
  const record::Reading again = record::ReadRecording(written);
  Check(again.error.empty(), "rows written out read back");
  Check(again.rows == reading.rows, "rows written out read back the same");
  return 0;
}
