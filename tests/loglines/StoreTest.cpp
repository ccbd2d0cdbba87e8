// SPDX-License-Identifier: GPL-3.0-or-later
// The store of log lines: what goes in comes out byte for byte, dump lines kept compact and made
// into the link's own text again, times kept to the millisecond, and rows walked across pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "loglines/DumpText.h"
#include "loglines/Store.h"
#include "tests/loglines/Lines.h"
#include "tests/support/RowName.h"

namespace {

using loglines::Store;
using support::PrintTo;

// The link's dump line of the example frame: In4 reads 187, on, one step up.
const std::string kExample = "0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ";

struct KeptRow {
  const char* what;
  std::string line;
  bool compact;  // kept as a frame's 19 bytes
};

class KeepsLines : public testing::TestWithParam<KeptRow> {};

TEST_P(KeepsLines, GivesBackTheSameText) {
  Store store;
  store.Append("before", 1);
  store.Append(GetParam().line, 2);
  store.Append("after", 3);

  EXPECT_EQ(store.Text(1), GetParam().line);
  EXPECT_EQ(store.At(1).frame, GetParam().compact);
  EXPECT_EQ(store.Text(0), "before");
  EXPECT_EQ(store.Text(2), "after");
  EXPECT_EQ(store.Arrived(1), 2);
}

std::string Replaced(std::string line, std::size_t at, const std::string& with, std::size_t n = 1) {
  return line.replace(at, n, with);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeepsLines,
    testing::Values(KeptRow{"ExampleDump", kExample, true},
                    KeptRow{"AllZeroDump", lines::Dump(std::vector<std::uint8_t>(19, 0x00)), true},
                    KeptRow{"AllFFDump", lines::Dump(std::vector<std::uint8_t>(19, 0xFF)), true},
                    KeptRow{"MixedDump", lines::Dump(lines::Bytes(0x0E, 1)), true},
                    KeptRow{"LeadingZero", "00" + kExample.substr(1), false},
                    KeptRow{"LowerCaseDigits", Replaced(kExample, 4, "2e", 2), false},
                    KeptRow{"NoFinalSpace", kExample.substr(0, kExample.size() - 1), false},
                    KeptRow{"TwoSpaces", Replaced(kExample, 1, "  "), false},
                    KeptRow{"TabForSpace", Replaced(kExample, 1, "\t"), false},
                    KeptRow{"EighteenNumbers", kExample.substr(2), false},
                    KeptRow{"TwentyNumbers", "0 " + kExample, false},
                    KeptRow{"ThreeDigits", Replaced(kExample, 0, "100"), false},
                    KeptRow{"LeadingSpace", " " + kExample, false},
                    KeptRow{"TextAfter", kExample + "x", false}, KeptRow{"Empty", "", false},
                    KeptRow{"BytesFrom0x80", std::string("\x80\xE9\xFF\r\n", 5), false},
                    KeptRow{"NulInside", std::string("a\0b", 3), false},
                    KeptRow{"LongerThanAPageOfDumps", std::string(100'000, 'x'), false}),
    support::RowName<KeptRow>);

// Each byte value in each place of a frame: parsed from the link's text and written back to it.
TEST(DumpText, EveryByteInEveryPlaceRoundTrips) {
  for (std::size_t place = 0; place < loglines::dump::kBytes; ++place) {
    for (int value = 0; value < 256; ++value) {
      std::vector<std::uint8_t> bytes = lines::Bytes(value * 7, 13);
      bytes[place] = static_cast<std::uint8_t>(value);
      const std::string line = lines::Dump(bytes);
      std::vector<std::uint8_t> parsed(loglines::dump::kBytes);
      ASSERT_TRUE(loglines::dump::Parse(line, parsed.data())) << line;
      EXPECT_EQ(parsed, bytes) << line;
      std::string written(loglines::dump::kMostChars + 1, '\0');
      written.resize(static_cast<std::size_t>(loglines::dump::Write(parsed.data(), written.data()) -
                                              written.data()));
      EXPECT_EQ(written, line);
    }
  }
}

// Thousands of lines of every kind, over many pages: each row's text, kind and time as appended.
// A sent line that reads as a dump line stays a sent line of text.
TEST(Store, ManyLinesOfEveryKindComeBackInOrder) {
  Store store;
  std::vector<std::string> appended;
  for (int row = 0; row < 5000; ++row) {
    appended.push_back(row % 3 == 0 ? "text line " + std::to_string(row)
                                    : lines::Dump(lines::Bytes(row, row % 17)));
    if (row % 5 == 4) {
      store.AppendSent(appended.back(), 1'700'000'000'000 + 20 * row);
    } else {
      store.Append(appended.back(), 1'700'000'000'000 + 20 * row);
    }
  }
  ASSERT_EQ(store.Count(), 5000);
  for (int row = 0; row < store.Count(); ++row) {
    ASSERT_EQ(store.Text(row), appended[static_cast<std::size_t>(row)]) << row;
    ASSERT_EQ(store.Arrived(row), 1'700'000'000'000 + 20 * row) << row;
    ASSERT_EQ(store.At(row).sent, row % 5 == 4) << row;
    ASSERT_EQ(store.At(row).frame, row % 3 != 0 && row % 5 != 4) << row;
  }
}

TEST(Store, RowsItDoesNotHaveAreEmpty) {
  Store store;
  EXPECT_EQ(store.Text(0), "");
  store.Append(kExample, 5);
  for (const int row : {-1, 1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    EXPECT_EQ(store.Text(row), "") << row;
    EXPECT_EQ(store.Arrived(row), 0) << row;
    EXPECT_TRUE(store.At(row).bytes.empty()) << row;
  }
}

// Times far apart in either direction, up to int64's ends, come back exactly.
TEST(Store, KeepsEveryTimeExactly) {
  using Limits = std::numeric_limits<std::int64_t>;
  const std::vector<std::int64_t> times = {
      1'700'000'000'000,
      1'700'000'000'000 + 30LL * 24 * 3600 * 1000,  // a month later
      1'700'000'000'000,
      -1,  // the clock set back
      Limits::max(),
      Limits::min(),
      Limits::max(),
      0,
      1};
  Store store;
  for (const std::int64_t time : times) {
    store.Append(kExample, time);
    store.Append("text", time);
  }
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(store.Arrived(static_cast<int>(2 * i)), times[i]) << i;
    EXPECT_EQ(store.Arrived(static_cast<int>(2 * i + 1)), times[i]) << i;
    EXPECT_EQ(store.Text(static_cast<int>(2 * i)), kExample);
  }
}

TEST(Store, ClearForgetsTheLinesAndChangesTheGeneration) {
  Store store;
  lines::Fill(store, {kExample, "text"});
  const int generation = store.Generation();

  store.Clear();

  EXPECT_EQ(store.Count(), 0);
  EXPECT_NE(store.Generation(), generation);
  EXPECT_EQ(store.Text(0), "");
  store.Append("again", 7);
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(store.Text(0), "again");
  EXPECT_EQ(store.Arrived(0), 7);
}

struct WalkRow {
  const char* what;
  int first, last;
  bool forward;
  int stopAfter;  // rows visited before the walk is stopped; 0: not stopped
};

class Walk : public testing::TestWithParam<WalkRow> {};

// A few pages' worth of rows; every walk visits exactly the rows asked for, in order.
TEST_P(Walk, VisitsTheRowsInOrder) {
  const WalkRow& w = GetParam();
  Store store;
  for (int row = 0; row < 3000; ++row) {
    store.Append(row % 2 == 0 ? lines::Dump(lines::Bytes(row, 1)) : std::to_string(row), row);
  }
  std::vector<int> visited;
  store.Walk(w.first, w.last, w.forward, [&](int row, const Store::Kept& kept) {
    EXPECT_EQ(kept.arrived, row);
    EXPECT_EQ(kept.frame, row % 2 == 0);
    visited.push_back(row);
    return w.stopAfter == 0 || static_cast<int>(visited.size()) < w.stopAfter;
  });

  std::vector<int> expected;
  for (int row = w.forward ? w.first : w.last; row >= w.first && row <= w.last;
       row += w.forward ? 1 : -1) {
    if (w.stopAfter != 0 && static_cast<int>(expected.size()) == w.stopAfter) {
      break;
    }
    expected.push_back(row);
  }
  EXPECT_EQ(visited, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, Walk,
    testing::Values(WalkRow{"All", 0, 2999, true, 0}, WalkRow{"AllBackwards", 0, 2999, false, 0},
                    WalkRow{"AcrossAPageEdge", 1000, 1050, true, 0},
                    WalkRow{"AcrossAPageEdgeBackwards", 1000, 1050, false, 0},
                    WalkRow{"EndsOnAPageEdge", 5, 2047, true, 0},
                    WalkRow{"StartsOnAPageEdgeBackwards", 2048, 2999, false, 0},
                    WalkRow{"OneRow", 1024, 1024, true, 0},
                    WalkRow{"OneRowBackwards", 1023, 1023, false, 0},
                    WalkRow{"NoRows", 10, 9, true, 0}, WalkRow{"Stopped", 1020, 2000, true, 7},
                    WalkRow{"StoppedBackwards", 0, 1030, false, 9}),
    support::RowName<WalkRow>);

}  // namespace
