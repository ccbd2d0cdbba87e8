// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's history without a widget: samples read at known ticks, and the polylines they draw.
// Most views are 10 s into 11 x 1024 pixels, so that a column is a whole second and a value v
// lies at y 1023 - v; the expected points are worked out by hand from that.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "chart/History.h"
#include "tests/support/RowName.h"

namespace {

using chart::History;
using chart::Point;
using chart::Trace;
using chart::View;
using support::PrintTo;

// A frame read at `tick` with this value and angle on In1, or the link going down.
struct Event {
  std::uint32_t tick;
  std::optional<int> value;  // none: the link went down
  int angle = 0;
};
constexpr std::nullopt_t kDown = std::nullopt;

constexpr View kTenSeconds{.start = 0, .end = 10'000, .width = 11, .height = 1024};

struct RunsRow {
  const char* what;
  std::vector<Event> events;
  std::vector<chart::Run> expected;
  View view = kTenSeconds;
  Trace trace = Trace::kValue;
  int input = 0;
  std::uint32_t firstTick = 0;  // the first reading: 0 on the time line
};

void Play(History& history, const std::vector<Event>& events) {
  for (const Event& e : events) {
    if (e.value) {
      history.Add(e.tick, {*e.value}, {e.angle});
    } else {
      history.End(e.tick);
    }
  }
}

class Runs : public testing::TestWithParam<RunsRow> {};

TEST_P(Runs, DrawTheSamplesAsSteps) {
  const RunsRow& row = GetParam();
  History history;
  history.Advance(row.firstTick);
  Play(history, row.events);
  EXPECT_EQ(history.Runs(row.input, row.trace, row.view), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    History, Runs,
    testing::Values(
        RunsRow{"StepWhereTheValueChangesAndRunOnToTheRightEdge",
                {{1000, 100}, {4000, 600}},
                {{{1, 923}, {4, 923}, {4, 423}, {10, 423}}}},
        RunsRow{"ValueFromBeforeTheViewHoldsIntoItsLeftEdge",
                {{0, 300}, {5000, 700}},
                {{{0, 723}, {3, 723}, {3, 323}, {10, 323}}},
                {.start = 2000, .end = 12'000, .width = 11, .height = 1024}},
        RunsRow{
            "SampleAfterTheViewIsLeftOut", {{1000, 100}, {12'000, 900}}, {{{1, 923}, {10, 923}}}},
        RunsRow{"LineBreaksWhereTheLinkWasDown",
                {{1000, 100}, {3000, kDown}, {6000, 200}},
                {{{1, 923}, {3, 923}}, {{6, 823}, {10, 823}}}},
        RunsRow{"NothingHeldIntoAViewThatStartsWhileTheLinkWasDown",
                {{1000, 100}, {2000, kDown}, {5000, 300}},
                {{{2, 723}, {10, 723}}},
                {.start = 3000, .end = 13'000, .width = 11, .height = 1024}},
        RunsRow{"EndedLineStopsWhereItEnded",
                {{1000, 100}, {2000, 400}, {4000, kDown}},
                {{{1, 923}, {2, 923}, {2, 623}, {4, 623}}}},
        RunsRow{"ColumnOfManySamplesGoesUpFirstWhenItEndsLower",
                {{2000, 500}, {2100, 900}, {2200, 50}, {2300, 400}},
                {{{2, 523}, {2, 123}, {2, 973}, {2, 623}, {10, 623}}}},
        RunsRow{"ColumnOfManySamplesGoesDownFirstWhenItEndsHigher",
                {{2000, 400}, {2100, 900}, {2200, 50}, {2300, 500}},
                {{{2, 623}, {2, 973}, {2, 123}, {2, 523}, {10, 523}}}},
        RunsRow{"ValuesOutOfRangeAreClamped",
                {{1000, -5}, {2000, 5000}},
                {{{1, 1023}, {2, 1023}, {2, 0}, {10, 0}}}},
        RunsRow{"AnglesOnTheirOwnScale",
                {{1000, 0, 3}, {5000, 0, 20}},
                {{{1, 12}, {5, 12}, {5, 0}, {10, 0}}},
                {.start = 0, .end = 10'000, .width = 11, .height = 16},
                Trace::kAngle},
        RunsRow{"StepAcrossTheCounterWrap",
                // 2 s before the counter wraps, then 1 s and 4 s later.
                {{0xFFFF'FC18, 100}, {0x0000'07D0, 600}},
                {{{1, 923}, {4, 923}, {4, 423}, {10, 423}}},
                kTenSeconds,
                Trace::kValue,
                0,
                0xFFFF'F830},
        RunsRow{"NothingBeforeTheFirstSample", {}, {}},
        RunsRow{"NoInputNine", {{1000, 100}}, {}, kTenSeconds, Trace::kValue, 8},
        RunsRow{"NoInputBeforeTheFirst", {{1000, 100}}, {}, kTenSeconds, Trace::kValue, -1},
        RunsRow{"NothingInAViewThatEndsWhereItStarts",
                {{1000, 100}},
                {},
                {.start = 5000, .end = 5000, .width = 11, .height = 1024}},
        RunsRow{"NothingInAViewOnePixelWide",
                {{1000, 100}},
                {},
                {.start = 0, .end = 10'000, .width = 1, .height = 1024}}),
    support::RowName<RunsRow>);

TEST(History, TimeLineCountsOnAcrossEveryWrapOfTheCounter) {
  struct Reading {
    std::uint32_t tick;
    std::int64_t time;
  };
  const std::vector<Reading> readings = {{0xFFFF'FFF0, 0},
                                         {0x0000'0010, 0x20},
                                         {0x8000'0010, 0x8000'0020},
                                         {0x0000'0010, 0x1'0000'0020},
                                         {0x8000'0000, 0x1'8000'0010},
                                         {0x0000'0000, 0x2'0000'0010}};
  History history;
  EXPECT_EQ(history.TimeOf(0x1234), 0);  // before the first reading
  for (const Reading& r : readings) {
    if (r.time > 0) {
      EXPECT_EQ(history.TimeOf(r.tick), r.time) << std::hex << r.tick;
    }
    EXPECT_EQ(history.Advance(r.tick), r.time) << std::hex << r.tick;
    // Looking half the counter ahead takes no reading: a small step after it is still small.
    history.TimeOf(r.tick + 0x8000'0000);
    EXPECT_EQ(history.TimeOf(r.tick + 0x10), r.time + 0x10) << std::hex << r.tick;
  }
  history.Add(0x0000'0100, {}, {});
  EXPECT_EQ(history.Newest(), 0x2'0000'0110);
}

TEST(History, EndsOnlyARunningLine) {
  History history;
  EXPECT_FALSE(history.End(0));  // nothing to end
  EXPECT_FALSE(history.Live());
  history.Add(10, {500}, {});
  EXPECT_TRUE(history.Live());
  EXPECT_TRUE(history.End(20));
  EXPECT_FALSE(history.Live());
  EXPECT_FALSE(history.End(30));  // ended already
  EXPECT_EQ(history.Size(), 2U);
  EXPECT_EQ(history.Newest(), 10);  // the time line's 0 is the first reading, tick 10
}

// Full, the history drops its oldest samples, and what it keeps reads in order across the place
// where its ring starts over.
TEST(History, KeepsTheNewestSamplesWhenFull) {
  constexpr std::size_t kCapacity = History::kCapacity;
  constexpr std::size_t kAdded = kCapacity + 500;
  History history;
  for (std::size_t i = 0; i < kAdded; ++i) {
    history.Add(static_cast<std::uint32_t>(20 * i), {static_cast<int>(i % 1024)}, {});
  }
  EXPECT_EQ(history.Size(), kCapacity);
  EXPECT_EQ(history.Oldest(), std::int64_t{20 * 500});
  EXPECT_EQ(history.Newest(), std::int64_t{20 * (kAdded - 1)});

  // Ten samples either side of the first one that took an old one's place: one a column.
  constexpr auto kFirst = static_cast<std::int64_t>(kCapacity - 5);
  const View view{.start = 20 * kFirst, .end = 20 * (kFirst + 10), .width = 11, .height = 1024};
  const std::vector<chart::Run> runs = history.Runs(0, Trace::kValue, view);
  ASSERT_EQ(runs.size(), 1U);
  for (int x = 0; x <= 10; ++x) {
    const int value = static_cast<int>((kFirst + x) % 1024);
    EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), Point{x, 1023 - value}), runs[0].end())
        << "column " << x << " lacks " << value;
  }
}

// Ten minutes at the line's full rate into 600 pixels, the values at random: each column spans
// exactly its lowest and its highest value, and the polyline stays within four points a column.
TEST(History, TenMinutesIntoSixHundredPixelsKeepsEveryColumnsExtremes) {
  constexpr std::int64_t kSpan = 600'000;
  constexpr int kWidth = 600;
  constexpr std::size_t kSamples = History::kCapacity;
  static_assert(kSamples == 30'301);
  std::mt19937 random(19);
  History history;
  // Per column: the lowest and highest value of its samples and of the value held into it.
  struct Range {
    int low = 1023;
    int high = 0;
    void Take(int v) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  };
  std::map<int, Range> drawable;
  std::optional<int> held;
  for (std::size_t i = 0; i < kSamples; ++i) {
    const std::int64_t at = static_cast<std::int64_t>(i) * kSpan / std::int64_t{kSamples - 1};
    const int value = static_cast<int>(random() % 1024);
    history.Add(static_cast<std::uint32_t>(at), {value}, {});
    // Columns divide the span evenly: its start at x 0, its end at x kWidth - 1.
    const int x = static_cast<int>(at * (kWidth - 1) / kSpan);
    if (held && !drawable.contains(x)) {
      drawable[x].Take(*held);
    }
    drawable[x].Take(value);
    held = value;
  }
  ASSERT_EQ(history.Size(), kSamples);

  const std::vector<chart::Run> runs =
      history.Runs(0, Trace::kValue, {.start = 0, .end = kSpan, .width = kWidth, .height = 1024});
  ASSERT_EQ(runs.size(), 1U);
  const chart::Run& run = runs[0];
  EXPECT_LE(run.size(), std::size_t{4 * kWidth});
  std::map<int, Range> drawn;
  int previousX = 0;
  for (const Point& p : run) {
    ASSERT_GE(p.x, previousX) << "the line goes back in time";
    ASSERT_LT(p.x, kWidth);
    previousX = p.x;
    drawn[p.x].Take(1023 - p.y);
  }
  ASSERT_EQ(drawn.size(), drawable.size());
  // A column's stroke runs from its lowest to its highest point, so its extremes show when the
  // stroke spans them; it also starts at the value held from the column before.
  for (const auto& [x, range] : drawable) {
    EXPECT_EQ(drawn[x].low, range.low) << "column " << x;
    EXPECT_EQ(drawn[x].high, range.high) << "column " << x;
  }
}

}  // namespace

// What the lines show at a time, as the pointer reads it: the reading last taken at or before it,
// nothing in a break or before the first sample. In1 read at ticks 1000, 2000 and 2000 again (two
// frames in one ms), the link down at 5000, read again at 7000 and still running: on the time line,
// whose 0 is the first reading, 0, 1000, 4000 and 6000.
struct HeldRow {
  const char* what;
  std::int64_t t;
  std::optional<chart::Held> held;
  int input = 0;
};

class HeldAt : public testing::TestWithParam<HeldRow> {};

TEST_P(HeldAt, ReadsTheSampleInForce) {
  const HeldRow& row = GetParam();
  History history;
  history.Add(1000, {100, 900}, {1, 9});
  history.Add(2000, {200}, {2});
  history.Add(2000, {250}, {3});
  history.End(5000);
  history.Add(7000, {700}, {7});
  EXPECT_EQ(history.HeldAt(row.input, row.t), row.held);
}

INSTANTIATE_TEST_SUITE_P(
    History, HeldAt,
    testing::Values(HeldRow{"NothingBeforeTheFirstSample", -1, std::nullopt},
                    HeldRow{"TheFirstSampleAtItsOwnTime", 0, chart::Held{0, 100, 1}},
                    HeldRow{"HeldUntilTheNext", 999, chart::Held{0, 100, 1}},
                    HeldRow{"TheLaterOfTwoInOneMillisecond", 1000, chart::Held{1000, 250, 3}},
                    HeldRow{"AnotherInput", 1500, chart::Held{1000, 0, 0}, 1},
                    HeldRow{"NothingWhereTheLinkWasDown", 4000, std::nullopt},
                    HeldRow{"NothingJustBeforeTheLinkCameBack", 5999, std::nullopt},
                    HeldRow{"TheRunningLineAfterTheNewest", 60'000, chart::Held{6000, 700, 7}},
                    HeldRow{"NothingForAnInputOutOfRange", 1500, std::nullopt, 8}),
    support::RowName<HeldRow>);

TEST(History, LatestReadingOutlastsTheLink) {
  History history;
  EXPECT_EQ(history.Latest(0), std::nullopt);
  history.Add(0, {100}, {1});
  history.Add(20, {300}, {4});
  EXPECT_EQ(history.Latest(0), (chart::Held{20, 300, 4}));
  history.End(40);
  EXPECT_EQ(history.Latest(0), (chart::Held{20, 300, 4}));
  EXPECT_EQ(history.HeldAt(0, 40), std::nullopt);
  EXPECT_EQ(history.Latest(8), std::nullopt);
}
