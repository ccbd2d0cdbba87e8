// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The time column's text: the local time of day of an instant, "hh:mm:ss.zzz"; and the log
// file's: its local date and time in ISO 8601 with the offset from UTC,
// "2026-12-25T10:41:07.123+01:00".
//
// The library knows no time zones: the owner tells the local time's offset from UTC of any
// instant. It is asked once per quarter hour of UTC, the steps at which time zones change their
// offsets, so formatting a million rows asks it a handful of times.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace loglines {

class TimeOfDay {
 public:
  static constexpr std::size_t kChars = 12;
  // The local time's offset from UTC, in seconds, at an instant in milliseconds since 1970 UTC.
  using UtcOffset = std::function<std::int64_t(std::int64_t utcMs)>;

  explicit TimeOfDay(UtcOffset offset);
  // Writes the kChars of the time of day at `utcMs` to `out`.
  void Write(std::int64_t utcMs, char* out) const;
  std::string Text(std::int64_t utcMs) const;
  // Appends the local date and time at `utcMs` in ISO 8601, to the millisecond, with the offset
  // from UTC in hours and minutes (a zone's odd seconds, as in old local mean times, left out).
  void AppendDateTime(std::int64_t utcMs, std::string& out) const;

 private:
  // The offset at `utcMs`, in milliseconds.
  std::int64_t OffsetMs(std::int64_t utcMs) const;

  UtcOffset offset_;
  mutable std::int64_t quarter_ = std::numeric_limits<std::int64_t>::min();
  mutable std::int64_t offsetMs_ = 0;
};

}  // namespace loglines
