// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The strip chart's history: the newest kCapacity samples of the eight inputs on one time line,
// and the polylines that draw a stretch of it into a given number of pixels.
//
// Time comes in as readings of the link's millisecond counter, which wraps at 32 bits. The
// history unwraps each reading it is given onto a time line of its own (ms, 0 at the first
// reading) that only moves forward; a reading is taken as less than 2^32 ms after the one
// before it, so whoever holds the clock hands it a reading at least that often.
//
// A sample holds its values until the next one, so the lines are steps. An end (the link went
// down) holds no value: the lines break there and start again at the next sample. Where many
// samples fall on one pixel column, the column is one vertical stroke through the lowest and
// the highest value in it, entered at the value the column starts with and left at the one it
// ends with: at most four points a column, however many samples there are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/Protocol.h"

namespace chart {

inline constexpr int kInputs = device::protocol::kChannels;
inline constexpr int kMaxValue = device::protocol::kMaxValue;
inline constexpr int kMaxAngle = device::protocol::kMaxAngle;

// One number per input, in input order.
using PerInput = std::array<int, kInputs>;

enum class Trace { kValue, kAngle };

struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};
// A sample's reading of one input.
struct Held {
  std::int64_t at;  // when it was read
  int value;
  int angle;
  bool operator==(const Held&) const = default;
};

// The points of one polyline: a stretch of the line while the link was up.
using Run = std::vector<Point>;

// A time range drawn into `width` x `height` pixels: `start` at x 0, `end` at x width - 1, a
// trace's full scale at y 0 and 0 at y height - 1.
struct View {
  std::int64_t start;
  std::int64_t end;
  int width;
  int height;

  // The column of a time; a time outside the range lies at its nearer edge. For an end after
  // the start.
  int X(std::int64_t t) const;
  // The row of a value from 0 to `full`.
  int Y(int value, int full) const { return height - 1 - value * (height - 1) / full; }
};

class History {
 public:
  // The longest span, ten minutes, at the line's full rate of 50.5 frames a second, and one
  // sample more whose value holds into the left edge.
  static constexpr std::size_t kCapacity = 600 * 101 / 2 + 1;

  // One frame's inputs read at `tick`; values and angles out of range are clamped into it. Once
  // the history is full, each sample added drops the oldest.
  void Add(std::uint32_t tick, const PerInput& values, const PerInput& angles);
  // The link went down at `tick`: the lines end there. Returns false, and adds nothing, when no
  // line runs (nothing added yet, or ended already).
  bool End(std::uint32_t tick);
  // Takes a reading without adding a sample, which keeps the time line right across the
  // counter's wrap while nothing arrives; returns its time.
  std::int64_t Advance(std::uint32_t tick);
  // The time of a reading, as Advance would give it, without taking it.
  std::int64_t TimeOf(std::uint32_t tick) const;

  std::size_t Size() const { return samples_.size(); }
  bool Empty() const { return samples_.empty(); }
  // Whether the newest sample is a value: the lines run on to now.
  bool Live() const { return !samples_.empty() && !At(samples_.size() - 1).end; }
  // The times of the oldest and the newest sample kept; none while empty.
  std::optional<std::int64_t> Oldest() const;
  std::optional<std::int64_t> Newest() const;

  // The polylines of one input's trace in `view`, oldest first. The value held at the view's
  // start enters at its left edge; a line still running at the view's end runs on to its right
  // edge. Empty for an input outside 0..kInputs - 1, a view whose end is not after its start,
  // or one less than two pixels wide or high.
  std::vector<Run> Runs(int input, Trace trace, const View& view) const;

  // What the lines show for an input at time `t`: the sample read last at or before it. None
  // for an input outside 0..kInputs - 1, before the oldest sample and where the lines break
  // (the link was down); after the newest sample, its reading, if the lines still run.
  std::optional<Held> HeldAt(int input, std::int64_t t) const;
  // The newest reading of an input, also after the link went down; none before any.
  std::optional<Held> Latest(int input) const;

 private:
  struct Sample {
    std::int64_t at;
    std::array<std::uint16_t, kInputs> value;
    std::array<std::uint8_t, kInputs> angle;
    bool end;  // no value from `at` to the next sample
  };

  void Push(const Sample& sample);
  // The i-th sample, oldest first.
  const Sample& At(std::size_t i) const;
  // The first sample at or after `t`.
  std::size_t LowerBound(std::int64_t t) const;

  // A ring of at most kCapacity samples, oldest at head_.
  std::vector<Sample> samples_;
  std::size_t head_ = 0;

  std::optional<std::uint32_t> lastTick_;
  std::int64_t now_ = 0;  // lastTick_ on the time line
};

}  // namespace chart
