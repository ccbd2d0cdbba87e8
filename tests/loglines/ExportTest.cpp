// SPDX-License-Identifier: GPL-3.0-or-later
// The rows as a saved log holds them, and the time of day in front of each, on a time zone the
// test makes up.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "loglines/Export.h"
#include "tests/loglines/Lines.h"
#include "tests/support/RowName.h"

namespace {

using loglines::Store;
using loglines::TimeOfDay;
using support::PrintTo;

// Checks the text that WriteRows makes of stored lines and the clock text that TimeOfDay puts in
// front of them. The row tests fill a Store, let WriteRows hand its pieces to a sink that joins
// them, and compare the whole with the text expected. The clock tests call TimeOfDay directly,
// with an offset function that answers a number from the test's own table. No result therefore
// hangs on the time zone of the machine that runs them.
constexpr std::int64_t kHourMs = 3'600'000;
// 2026-12-22T10:07:29.123Z, worked out apart from the code under test.
constexpr std::int64_t k20261222T100729123Z = 1'797'934'049'123;

// A zone one hour ahead of UTC.
TimeOfDay PlusOneHour() {
  // Instants go in as milliseconds but the offset comes back in seconds, so 3600 is one hour. The
  // instant is ignored, so the offset is the same all year.
  return TimeOfDay([](std::int64_t) { return 3600; });
}

// Joins the pieces for rows first to last, both ends included. The sink returns true to ask for
// more, since false makes WriteRows stop and return false. A range without rows must still give
// true here, with empty text.
std::string Saved(const Store& store, int first, int last, const TimeOfDay& time = PlusOneHour()) {
  std::string text;
  EXPECT_TRUE(loglines::WriteRows(store, time, first, last, [&text](std::string_view piece) {
    text += piece;
    return true;
  }));
  return text;
}

// The two texts are std::string and not const char* because one case holds a NUL, at which a plain
// C string would end.
struct SavedRow {
  const char* what;
  std::string line;
  std::string saved;  // after the time and the tab
};

class SavesARow : public testing::TestWithParam<SavedRow> {};

TEST_P(SavesARow, AsTimeTabTextAndLineEnd) {
  Store store;
  store.Append(GetParam().line, k20261222T100729123Z);
  EXPECT_EQ(Saved(store, 0, 0), "11:07:29.123\t" + GetParam().saved + "\n");
}

// CR and LF each become one space, so CR LF gives two: a line's own breaks can't split its saved
// row in two. Other control characters pass unchanged. A byte from 0x80 up grows to two bytes, as
// E9 does to C3 A9. The NUL case passes its length of 3, or the string would be cut to "a".
INSTANTIATE_TEST_SUITE_P(
    Lines, SavesARow,
    testing::Values(SavedRow{"Text", "COM2 successfully opened...", "COM2 successfully opened..."},
                    SavedRow{"DumpLine", "0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ",
                             "0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C "},
                    SavedRow{"Empty", "", ""},
                    SavedRow{"CrAndLfAsSpaces", "a\r\nb\rc\nd", "a  b c d"},
                    SavedRow{"TabAndOtherControlsKept", "a\tb\x01\x7F", "a\tb\x01\x7F"},
                    SavedRow{"Latin1InUtf8", "caf\xE9 \x80\xFF\xA0",
                             "caf\xC3\xA9 \xC2\x80\xC3\xBF\xC2\xA0"},
                    SavedRow{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    support::RowName<SavedRow>);

// The code point of each character of a UTF-8 text, decoded by the rules of UTF-8.
std::vector<int> CodePoints(const std::string& utf8) {
  std::vector<int> points;
  for (std::size_t i = 0; i < utf8.size();) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and send them into
    // the branch for single-byte characters.
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      points.push_back(lead);
      i += 1;
    } else if ((lead & 0xE0) == 0xC0 && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      // The lead byte gives the upper bits and the next byte the lower six: C3 A9 gives 3 << 6 |
      // 0x29, which is 0xE9.
      points.push_back((lead & 0x1F) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      // No expected code point is negative, so a stray byte makes the comparison fail instead of
      // being passed over.
      points.push_back(-1);  // not what a Latin-1 character becomes
      i += 1;
    }
  }
  return points;
}

TEST(WriteRows, EveryByteFrom0x80IsItsLatin1CharacterInUtf8) {
  std::string line;
  std::vector<int> expected;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    line += static_cast<char>(byte);
    expected.push_back(byte);
  }
  Store store;
  store.Append(line, 0);
  const std::string saved = Saved(store, 0, 0);
  ASSERT_EQ(saved.substr(0, 13), "01:00:00.000\t");
  ASSERT_EQ(saved.back(), '\n');
  // Takes off the 13 characters of time and tab in front and the one line end behind, 14 in all,
  // which leaves just the 128 converted characters.
  EXPECT_EQ(CodePoints(saved.substr(13, saved.size() - 14)), expected);
}

struct RangeRow {
  const char* what;
  int first, last;
  std::string saved;  // the rows' texts, one after another
};

class SavesRows : public testing::TestWithParam<RangeRow> {};

// Fill gives the rows the arrival times 0, 1 and 2 ms, so their stamps differ. The stamps are cut
// off before comparing, and only the choice and order of rows counts.
TEST_P(SavesRows, ThoseOfTheRangeItHas) {
  Store store;
  lines::Fill(store, {"a", "b", "c"});
  std::string texts;
  for (const std::string& line : [&] {
         std::vector<std::string> rows;
         std::string saved = Saved(store, GetParam().first, GetParam().last);
         for (std::size_t at = 0; at < saved.size();) {
           const std::size_t end = saved.find('\n', at);
           // The time takes 12 characters and the tab one. For the row of "b" alone, the line end
           // is found at 14, so the text starts at 13 and is 14 - 0 - 13 = 1 character long.
           rows.push_back(saved.substr(at + 13, end - at - 13));
           at = end + 1;
         }
         return rows;
       }()) {
    texts += line;
  }
  EXPECT_EQ(texts, GetParam().saved);
}

// The last row may lie past the end and is then cut to the rows there are. A range that selects
// nothing, by -1, by a first row after the last or by a first row past the end, saves nothing and
// is no failure.
INSTANTIATE_TEST_SUITE_P(Ranges, SavesRows,
                         testing::Values(RangeRow{"All", 0, 2, "abc"}, RangeRow{"One", 1, 1, "b"},
                                         RangeRow{"PastTheEnd", 1, 99, "bc"},
                                         RangeRow{"NoneSelected", -1, -1, ""},
                                         RangeRow{"FirstAfterLast", 2, 1, ""},
                                         RangeRow{"FirstPastTheEnd", 3, 5, ""}),
                         support::RowName<RangeRow>);

// More than a megabyte comes in pieces that add up to the whole; a sink that fails stops it.
TEST(WriteRows, ComesInPiecesAndStopsWhenTheSinkFails) {
  Store store;
  const std::string dump = lines::Dump(lines::Bytes(0xF0, 1));
  for (int row = 0; row < 40'000; ++row) {
    // Dump lines and text lines alternate, so the pieces hold rows of both kinds. The row number
    // is also the arrival time in milliseconds, which lets the expected text be rebuilt from the
    // row alone.
    store.Append(row % 2 == 0 ? dump : "text " + std::to_string(row), row);
  }
  const TimeOfDay time = PlusOneHour();
  std::vector<std::size_t> pieces;
  std::string whole;
  EXPECT_TRUE(loglines::WriteRows(store, time, 0, store.Count() - 1, [&](std::string_view piece) {
    pieces.push_back(piece.size());
    whole += piece;
    return true;
  }));
  // Where the pieces are cut is left open; there must only be more than one. Without that, the
  // single call counted at the end of this test would prove nothing about stopping early.
  ASSERT_GT(pieces.size(), 1U);
  EXPECT_EQ(whole.substr(0, 13 + dump.size() + 1), "01:00:00.000\t" + dump + "\n");
  std::string expected;
  for (int row = 0; row < store.Count(); ++row) {
    expected += time.Text(row) + '\t' + store.Text(row) + '\n';
  }
  EXPECT_EQ(whole, expected);

  // The same rows needed several pieces above, so exactly one call shows that nothing more is
  // handed over after the sink's first false.
  int calls = 0;
  EXPECT_FALSE(loglines::WriteRows(store, time, 0, store.Count() - 1, [&](std::string_view) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

struct TimeRow {
  const char* what;
  std::int64_t utcMs;
  std::int64_t offsetSeconds;
  const char* text;
};

class TimeText : public testing::TestWithParam<TimeRow> {};

TEST_P(TimeText, IsTheLocalTimeOfDay) {
  const TimeRow& t = GetParam();
  const TimeOfDay time([&t](std::int64_t) { return t.offsetSeconds; });
  EXPECT_EQ(time.Text(t.utcMs), t.text);
}

// Before 1970 the time must be rounded down to the day and not towards zero: -1750 ms is
// 86,398,250 ms into the day before, 23:59:58.250. At the latest instant, 14 hours added to the
// milliseconds would overflow int64, so the offset can't simply be added to the whole instant.
INSTANTIATE_TEST_SUITE_P(
    Instants, TimeText,
    testing::Values(TimeRow{"UtcMidnight", 1'797'897'600'000, 0, "00:00:00.000"},
                    TimeRow{"UtcLastMillisecondOfTheDay", 1'797'897'600'000 - 1, 0, "23:59:59.999"},
                    TimeRow{"AheadAcrossMidnight", 1'797'897'600'000 - kHourMs, 2 * 3600,
                            "01:00:00.000"},
                    TimeRow{"KathmanduAQuarterHourOff", k20261222T100729123Z, 5 * 3600 + 45 * 60,
                            "15:52:29.123"},
                    TimeRow{"StJohnsBehindAcrossMidnight", 1'797'897'600'000 + kHourMs,
                            -(3 * 3600 + 1800), "21:30:00.000"},
                    TimeRow{"Before1970", -1'750, 0, "23:59:58.250"},
                    TimeRow{"TheLatestInstant", std::numeric_limits<std::int64_t>::max(), 14 * 3600,
                            "21:12:55.807"},
                    TimeRow{"TheEarliestInstant", std::numeric_limits<std::int64_t>::min(),
                            -12 * 3600, "04:47:04.192"}),
    support::RowName<TimeRow>);

struct DateTimeRow {
  const char* what;
  std::int64_t utcMs;
  std::int64_t offsetSeconds;
  const char* text;
};

class DateTimeText : public testing::TestWithParam<DateTimeRow> {};

// The log file's stamp, the dates worked out apart from the code under test.
TEST_P(DateTimeText, IsTheLocalDateAndTimeWithItsOffset) {
  const DateTimeRow& t = GetParam();
  const TimeOfDay time([&t](std::int64_t) { return t.offsetSeconds; });
  // Text already in the string has to stay, as AppendDateTime adds to its end and doesn't replace
  // it.
  std::string text = "kept ";
  time.AppendDateTime(t.utcMs, text);
  EXPECT_EQ(text, std::string("kept ") + t.text);
}

// The date follows local time: 23:00 UTC with two hours added falls on the next day. 2000 has a 29
// February and 2100 has none, by the rule for centuries. An offset of 1050 seconds moves the clock
// by 17 minutes 30 seconds, but is written as +00:17 because the suffix has no seconds.
INSTANTIATE_TEST_SUITE_P(
    Instants, DateTimeText,
    testing::Values(
        DateTimeRow{"OneHourAhead", k20261222T100729123Z, 3600, "2026-12-22T11:07:29.123+01:00"},
        DateTimeRow{"UtcLastMillisecondOfTheDay", 1'797'897'600'000 - 1, 0,
                    "2026-12-21T23:59:59.999+00:00"},
        DateTimeRow{"AheadIntoTheNextDay", 1'797'897'600'000 - kHourMs, 2 * 3600,
                    "2026-12-22T01:00:00.000+02:00"},
        DateTimeRow{"StJohnsBackIntoTheDayBefore", 1'797'897'600'000 + kHourMs, -(3 * 3600 + 1800),
                    "2026-12-21T21:30:00.000-03:30"},
        DateTimeRow{"Kathmandu", k20261222T100729123Z, 5 * 3600 + 45 * 60,
                    "2026-12-22T15:52:29.123+05:45"},
        DateTimeRow{"IntoTheNextYear", 1'798'759'800'000, 3600, "2027-01-01T00:30:00.000+01:00"},
        DateTimeRow{"LeapDay", 1'709'251'199'999, 0, "2024-02-29T23:59:59.999+00:00"},
        DateTimeRow{"AfterTheLeapDay", 1'709'251'200'000, 0, "2024-03-01T00:00:00.000+00:00"},
        DateTimeRow{"CenturyLeapDay", 951'825'600'000, 0, "2000-02-29T12:00:00.000+00:00"},
        DateTimeRow{"CenturyWithoutLeapDay", 4'107'542'400'000, 0, "2100-03-01T00:00:00.000+00:00"},
        DateTimeRow{"Before1970", -1'750, 0, "1969-12-31T23:59:58.250+00:00"},
        DateTimeRow{"LocalMeanTimeSecondsLeftOut", 0, 17 * 60 + 30,
                    "1970-01-01T00:17:30.000+00:17"}),
    support::RowName<DateTimeRow>);

TEST(WriteRows, WithDateTimesAsTheLogFileHoldsThem) {
  Store store;
  store.Append("0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ", k20261222T100729123Z);
  store.Append("caf\xE9", k20261222T100729123Z + 1);
  std::string text;
  // Calls WriteRows itself because Saved has no parameter for the stamp. Only the stamp changes;
  // the tab, the UTF-8 and the line end are as in the short form.
  EXPECT_TRUE(loglines::WriteRows(
      store, PlusOneHour(), 0, 1,
      [&text](std::string_view piece) {
        text += piece;
        return true;
      },
      loglines::Stamp::kDateTime));
  EXPECT_EQ(text,
            "2026-12-22T11:07:29.123+01:00\t0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C \n"
            "2026-12-22T11:07:29.124+01:00\tcaf\xC3\xA9\n");
}

// The offset is asked once per quarter hour of UTC, and a change at a quarter hour shows at once.
TEST(TimeOfDay, AsksTheOffsetOncePerQuarterHour) {
  constexpr std::int64_t kChange = 1'797'897'600'000;  // a midnight, UTC
  std::vector<std::int64_t> asked;
  // The offset changes from one hour to two exactly at kChange, so an offset kept too long would
  // show 01:00:00.000 there instead of 02:00:00.000.
  const TimeOfDay time([&](std::int64_t utcMs) {
    asked.push_back(utcMs);
    return utcMs < kChange ? 3600 : 7200;
  });
  EXPECT_EQ(time.Text(kChange - 1), "00:59:59.999");
  EXPECT_EQ(time.Text(kChange - 15 * 60'000), "00:45:00.000");
  EXPECT_EQ(time.Text(kChange), "02:00:00.000");
  for (int ms = 0; ms < 1000; ++ms) {
    time.Text(kChange + ms);
  }
  // The function is asked for the start of the quarter hour, not for the instant to be shown:
  // kChange - 1 asks for kChange - 15 minutes. The second Text call and the thousand in the loop
  // add no entry, as their quarter hours are already known.
  EXPECT_EQ(asked, (std::vector<std::int64_t>{kChange - 15 * 60'000, kChange}));
}

}  // namespace
