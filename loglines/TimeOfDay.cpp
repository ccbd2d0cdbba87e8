// SPDX-License-Identifier: GPL-3.0-or-later
#include "loglines/TimeOfDay.h"

#include <limits>
#include <utility>

namespace loglines {

namespace {

constexpr std::int64_t kQuarterHourMs = 15 * 60 * 1000;
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

// For b > 0, and without overflow for any a.
std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b < 0 ? 1 : 0);
}

}  // namespace

TimeOfDay::TimeOfDay(UtcOffset offset) : offset_(std::move(offset)) {}

void TimeOfDay::Write(std::int64_t utcMs, char* out) const {
  const std::int64_t quarter = FloorDiv(utcMs, kQuarterHourMs);
  if (quarter != quarter_) {
    quarter_ = quarter;
    // The quarter's start, or the instant itself in the first quarter, which starts before the
    // earliest instant an int64 holds.
    const std::int64_t into = FloorMod(utcMs, kQuarterHourMs);
    const bool startHeld = utcMs >= std::numeric_limits<std::int64_t>::min() + into;
    offsetMs_ = 1000 * offset_(startHeld ? utcMs - into : utcMs);
  }
  // Each term taken within the day first, so that no instant overflows.
  const std::int64_t ms = FloorMod(FloorMod(utcMs, kDayMs) + FloorMod(offsetMs_, kDayMs), kDayMs);
  const auto put = [&out](std::int64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    out += digits;
  };
  put(ms / 3'600'000, 2);
  *out++ = ':';
  put(ms / 60'000 % 60, 2);
  *out++ = ':';
  put(ms / 1000 % 60, 2);
  *out++ = '.';
  put(ms % 1000, 3);
}

std::string TimeOfDay::Text(std::int64_t utcMs) const {
  std::string text(kChars, '\0');
  Write(utcMs, text.data());
  return text;
}

}  // namespace loglines
