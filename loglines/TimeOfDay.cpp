// SPDX-License-Identifier: GPL-3.0-or-later
#include "loglines/TimeOfDay.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>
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

std::int64_t TimeOfDay::OffsetMs(std::int64_t utcMs) const {
  const std::int64_t quarter = FloorDiv(utcMs, kQuarterHourMs);
  if (quarter != quarter_) {
    quarter_ = quarter;
    // The quarter's start, or the instant itself in the first quarter, which starts before the
    // earliest instant an int64 holds.
    const std::int64_t into = FloorMod(utcMs, kQuarterHourMs);
    const bool startHeld = utcMs >= std::numeric_limits<std::int64_t>::min() + into;
    offsetMs_ = 1000 * offset_(startHeld ? utcMs - into : utcMs);
  }
  return offsetMs_;
}

void TimeOfDay::Write(std::int64_t utcMs, char* out) const {
  // Each term taken within the day first, so that no instant overflows.
  const std::int64_t ms =
      FloorMod(FloorMod(utcMs, kDayMs) + FloorMod(OffsetMs(utcMs), kDayMs), kDayMs);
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

void TimeOfDay::AppendDateTime(std::int64_t utcMs, std::string& out) const {
  const std::int64_t offsetMs = OffsetMs(utcMs);
  // The local day, counted from 1970-01-01, and the time into it; an offset is under a day.
  const std::int64_t shifted = FloorMod(utcMs, kDayMs) + FloorMod(offsetMs, kDayMs);
  const std::int64_t days =
      FloorDiv(utcMs, kDayMs) + FloorDiv(offsetMs, kDayMs) + FloorDiv(shifted, kDayMs);
  // The proleptic Gregorian date of a day number, by eras of 400 years (146097 days).
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
  const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

  // At least `digits` digits of a value that is not negative.
  const auto put = [&out](std::int64_t value, int digits) {
    std::array<char, 20> text{};
    std::size_t count = 0;
    do {
      text[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    out.append(
        count < static_cast<std::size_t>(digits) ? static_cast<std::size_t>(digits) - count : 0,
        '0');
    out.append(std::make_reverse_iterator(text.begin() + static_cast<std::ptrdiff_t>(count)),
               text.rend());
  };
  if (year < 0) {
    out += '-';
  }
  put(year < 0 ? -year : year, 4);
  out += '-';
  put(month, 2);
  out += '-';
  put(day, 2);
  out += 'T';
  const std::size_t time = out.size();
  out.resize(time + kChars);
  Write(utcMs, out.data() + time);
  const std::int64_t minutes = (offsetMs < 0 ? -offsetMs : offsetMs) / 60'000;
  out += offsetMs < 0 ? '-' : '+';
  put(minutes / 60, 2);
  out += ':';
  put(minutes % 60, 2);
}

std::string TimeOfDay::Text(std::int64_t utcMs) const {
  std::string text(kChars, '\0');
  Write(utcMs, text.data());
  return text;
}

}  // namespace loglines
