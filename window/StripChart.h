// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A strip chart of the eight inputs over time: the values (0..1023) on the left axis, optionally
// the angles (0..15) on a right axis, one colour per input, and a legend whose entries switch each
// input's line on and off.
//
// The link keeps no value between frames and drops a frame that repeats the one before, so a
// sample holds until the next one: each line is drawn as steps, and the newest value runs on to
// the right edge while the link is up. When the link goes down the lines end there; the next
// connection starts them again after a gap.
//
// Frames come at up to 50.5 a second, but the chart paints at most about 30 times a second and
// only while it is shown: a timer that runs only while the chart is shown repaints at most once a
// tick, and while the view follows the newest sample only once it has moved by a pixel, which
// at the longer spans is far less often (a new sample shows within that pixel's time). At long
// spans many samples fall on one pixel column; each column is drawn as one vertical stroke from
// the lowest to the highest value in it, so the cost of a repaint follows the chart's width, not
// the sample count.

#include <QPixmap>
#include <QPolygon>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "device/Protocol.h"

namespace window {

class StripChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kInputs = 8;
  static constexpr int kMaxValue = device::protocol::kMaxValue;
  static constexpr int kMaxAngle = device::protocol::kMaxAngle;
  // The longest span, ten minutes, at the line's full rate of 50.5 frames a second, and one
  // sample more whose value holds into the left edge.
  static constexpr std::size_t kHistory = 600 * 101 / 2 + 1;
  // About 30 repaints a second at most.
  static constexpr int kPaintIntervalMs = 34;
  static constexpr std::int64_t kShortestSpanMs = 1000;
  static constexpr std::int64_t kLongestSpanMs = 600'000;
  // Pixels between the plot's frame and the ends of its value axes.
  static constexpr int kAxisInset = 4;

  // Milliseconds of a counter that wraps at 32 bits (the link's tick counter).
  using Clock = std::function<std::uint32_t()>;

  explicit StripChart(Clock clock, QWidget* parent = nullptr);

  // One accepted frame's inputs, stamped with the clock's time now.
  void Add(const std::array<int, kInputs>& values, const std::array<int, kInputs>& angles);
  // The link went down: the lines end now.
  void End();

  // The time shown across the chart while it follows the newest sample.
  void SetSpan(std::int64_t ms);
  std::int64_t Span() const { return span_; }
  // While paused the view stands still, whatever arrives; the wheel zooms it and dragging (or
  // the arrow keys) scrolls it back through the history. Unpausing follows the newest sample again
  // at the chosen span.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  void SetInputShown(int input, bool shown);
  bool InputShown(int input) const;
  void SetAnglesShown(bool shown);
  bool AnglesShown() const { return anglesShown_; }

  // The time at the right edge and the time shown, in ms of the chart's own time line.
  std::int64_t ViewEnd() const;
  std::int64_t ViewSpan() const { return paused_ ? pausedSpan_ : span_; }
  // Pans and zooms the paused view; the view stays inside the history.
  void ScrollBy(std::int64_t ms);
  void ZoomBy(double factor, std::int64_t keepAt);

  std::size_t SampleCount() const { return samples_.size(); }

  // Where each input's value line and angle line are drawn in a chart of `size`, one polyline per
  // stretch of connection; empty for an input switched off (or angles not shown).
  std::vector<QPolygon> ValueLine(int input, QSize size) const;
  std::vector<QPolygon> AngleLine(int input, QSize size) const;
  // The legend entry of an input in a chart of `size`; a click on it switches the line.
  QRect LegendEntry(int input, QSize size) const;
  // The area inside the axes.
  QRect PlotArea(QSize size) const;

  // Draws the chart as it stands into any painter: the screen, an image, an SVG file.
  void Render(QPainter& painter, QSize size) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Sample {
    std::int64_t at;  // ms on the chart's time line
    std::array<std::uint16_t, kInputs> value;
    std::array<std::uint8_t, kInputs> angle;
    bool end;  // the link went down at `at`: no value from here to the next sample
  };

  std::int64_t Now() const;
  void Push(const Sample& sample);
  const Sample& At(std::size_t i) const;
  // The first sample at or after `t`.
  std::size_t LowerBound(std::int64_t t) const;
  std::int64_t OldestTime() const;
  std::vector<QPolygon> Line(int input, QSize size, bool angle) const;
  void Changed();
  void UpdateTimer();
  void Tick();
  void ClampPausedView();
  // Everything but the lines: background, grid, axes, labels, legend.
  void RenderBackground(QPainter& painter, QSize size) const;
  void RenderLines(QPainter& painter, QSize size) const;

  Clock clock_;
  mutable std::uint32_t lastTick_ = 0;
  mutable std::int64_t now_ = 0;  // the clock's time, unwrapped
  mutable bool clockStarted_ = false;

  // A ring of at most kHistory samples, oldest at head_.
  std::vector<Sample> samples_;
  std::size_t head_ = 0;
  bool live_ = false;  // the last sample is a value, not an end

  std::int64_t span_ = 60'000;
  bool paused_ = false;
  std::int64_t pausedAt_ = 0;  // the time axis counts from here while paused
  std::int64_t pausedEnd_ = 0;
  std::int64_t pausedSpan_ = 0;
  std::array<bool, kInputs> shown_{true, true, true, true, true, true, true, true};
  bool anglesShown_ = false;

  // What the cached background was drawn for.
  struct Background {
    QSize size;
    qreal pixelRatio;
    std::int64_t span;
    bool angles;
    std::array<bool, kInputs> shown;
    bool empty;
    bool operator==(const Background&) const = default;
  };
  QPixmap background_;
  Background backgroundKey_{};

  bool dirty_ = true;
  std::int64_t paintedEnd_ = 0;  // the view's right edge at the last repaint
  QTimer timer_;
  int dragX_ = -1;
};

}  // namespace window
