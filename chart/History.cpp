// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/History.h"

#include <algorithm>
#include <utility>

namespace chart {

namespace {

// The samples of one pixel column, as y: the value the column starts with, the highest and the
// lowest drawn in it (so `top` <= `bottom`) and the one it ends with.
struct Column {
  int x;
  int first;
  int top;
  int bottom;
  int last;

  void Take(int y) {
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    last = y;
  }
};

// Appends points to the run being drawn, dropping a point that repeats the one before.
class RunBuilder {
 public:
  void Point(int x, int y) {
    if (run_.empty() || run_.back() != chart::Point{x, y}) {
      run_.push_back({x, y});
    }
  }
  // The column's stroke: from the value it starts with through both extremes, in the order that
  // keeps the stroke shortest, to the value it ends with.
  void Stroke(const Column& c) {
    const bool down = c.first < c.last;
    Point(c.x, c.first);
    Point(c.x, down ? c.top : c.bottom);
    Point(c.x, down ? c.bottom : c.top);
    Point(c.x, c.last);
  }
  void Close(std::vector<Run>& runs) { runs.push_back(std::exchange(run_, {})); }

 private:
  Run run_;
};

}  // namespace

int View::X(std::int64_t t) const {
  return static_cast<int>((std::clamp(t, start, end) - start) * (width - 1) / (end - start));
}

std::int64_t History::TimeOf(std::uint32_t tick) const {
  // Unsigned arithmetic: the difference is right across the wrap.
  return lastTick_ ? now_ + static_cast<std::uint32_t>(tick - *lastTick_) : 0;
}

std::int64_t History::Advance(std::uint32_t tick) {
  now_ = TimeOf(tick);
  lastTick_ = tick;
  return now_;
}

void History::Add(std::uint32_t tick, const PerInput& values, const PerInput& angles) {
  Sample sample{.at = Advance(tick), .value = {}, .angle = {}, .end = false};
  for (std::size_t i = 0; i < kInputs; ++i) {
    sample.value[i] = static_cast<std::uint16_t>(std::clamp(values[i], 0, kMaxValue));
    sample.angle[i] = static_cast<std::uint8_t>(std::clamp(angles[i], 0, kMaxAngle));
  }
  Push(sample);
}

bool History::End(std::uint32_t tick) {
  if (!Live()) {
    return false;
  }
  Push({.at = Advance(tick), .value = {}, .angle = {}, .end = true});
  return true;
}

std::optional<std::int64_t> History::Oldest() const {
  return samples_.empty() ? std::nullopt : std::optional(At(0).at);
}

std::optional<std::int64_t> History::Newest() const {
  return samples_.empty() ? std::nullopt : std::optional(At(samples_.size() - 1).at);
}

void History::Push(const Sample& sample) {
  if (samples_.size() < kCapacity) {
    samples_.push_back(sample);
  } else {
    samples_[head_] = sample;
    head_ = (head_ + 1) % kCapacity;
  }
}

const History::Sample& History::At(std::size_t i) const {
  const std::size_t slot = head_ + i;
  return samples_[slot < samples_.size() ? slot : slot - samples_.size()];
}

std::size_t History::LowerBound(std::int64_t t) const {
  std::size_t low = 0;
  std::size_t high = samples_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (At(mid).at < t) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

std::vector<Run> History::Runs(int input, Trace trace, const View& view) const {
  if (input < 0 || input >= kInputs || samples_.empty() || view.end <= view.start ||
      view.width < 2 || view.height < 2) {
    return {};
  }
  const auto channel = static_cast<std::size_t>(input);
  const auto yOf = [&](const Sample& s) {
    return trace == Trace::kAngle ? view.Y(s.angle[channel], kMaxAngle)
                                  : view.Y(s.value[channel], kMaxValue);
  };

  std::vector<Run> runs;
  RunBuilder run;
  std::optional<Column> column;  // while a line runs: the column it has reached
  // The sample before the view holds its value into the left edge.
  std::size_t i = LowerBound(view.start);
  if (i > 0) {
    --i;
  }
  for (; i < samples_.size(); ++i) {
    const Sample& s = At(i);
    if (s.at > view.end) {
      break;
    }
    const int x = view.X(s.at);
    if (s.end) {
      if (column) {
        run.Stroke(*column);
        run.Point(x, column->last);
        run.Close(runs);
        column.reset();
      }
      continue;
    }
    const int y = yOf(s);
    if (column && column->x == x) {
      column->Take(y);
      continue;
    }
    // A new column starts at the value held from the one before: the step is drawn there.
    const int first = column ? column->last : y;
    if (column) {
      run.Stroke(*column);
    }
    column = Column{.x = x, .first = first, .top = first, .bottom = first, .last = first};
    column->Take(y);
  }
  if (column) {
    run.Stroke(*column);
    run.Point(view.width - 1, column->last);
    run.Close(runs);
  }
  return runs;
}

std::optional<Held> History::HeldAt(int input, std::int64_t t) const {
  // The first sample after `t`: times are whole ms.
  const std::size_t i = LowerBound(t + 1);
  if (input < 0 || input >= kInputs || i == 0) {
    return std::nullopt;
  }
  const Sample& s = At(i - 1);
  if (s.end) {
    return std::nullopt;
  }
  const auto channel = static_cast<std::size_t>(input);
  return Held{.at = s.at, .value = s.value[channel], .angle = s.angle[channel]};
}

std::optional<Held> History::Latest(int input) const {
  // An end always follows a reading, so the newest reading is the last sample or the one before.
  const std::optional<std::int64_t> newest = Newest();
  if (!newest) {
    return std::nullopt;
  }
  const std::size_t last = samples_.size() - 1;
  return At(last).end ? (last == 0 ? std::nullopt : HeldAt(input, At(last - 1).at))
                      : HeldAt(input, *newest);
}

}  // namespace chart
