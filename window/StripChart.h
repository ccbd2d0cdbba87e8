// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A strip chart of the eight inputs over time: the values (0..1023) on the left axis, optionally
// the angles (0..15) on a right axis, one colour per input, and a legend whose entries switch each
// input's line on and off. It draws what its history (chart/History.h) holds: steps, the newest
// value running on to the right edge while the link is up, a break where the link was down, and
// at long spans a stroke per pixel column, so that a repaint costs what the width does.
//
// The view follows the newest sample; paused, it stands still and pans and zooms inside the
// history. Frames come at up to 50.5 a second, but the chart paints at most about 30 times a
// second and only while it is shown: a timer that runs only then repaints at most once a tick,
// and while the view follows the newest sample only once it has moved by a pixel (a new sample
// shows within that pixel's time); it ticks when that pixel is due, not more often.
//
// The time axis counts seconds back from now, or reads the time of day. Its colours follow the
// window's palette (ChartColours.h). Paused, the pointer shows the exact reading under it. With
// the focus, the legend's entries are picked with the arrow keys (Up and Down always, Left and
// Right while following, as they scroll the paused view) and Space switches the picked one; a
// mark shows which. Assistive technology sees each input, shown or not, with its latest value
// (StripChartAccessible.h).

#include <QPixmap>
#include <QPolygon>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "chart/History.h"
#include "window/ChartColours.h"
#include "window/ChartText.h"

namespace window {

class StripChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kInputs = chart::kInputs;
  static constexpr int kMaxValue = chart::kMaxValue;
  static constexpr int kMaxAngle = chart::kMaxAngle;
  static constexpr std::size_t kHistory = chart::History::kCapacity;
  // About 30 repaints a second at most.
  static constexpr int kPaintIntervalMs = 34;
  static constexpr std::int64_t kShortestSpanMs = 1000;
  static constexpr std::int64_t kLongestSpanMs = 600'000;
  // Pixels between the plot's frame and the ends of its value axes.
  static constexpr int kAxisInset = 4;

  // Milliseconds of a counter that wraps at 32 bits (the link's tick counter).
  using Clock = std::function<std::uint32_t()>;
  // Milliseconds since 1970 (UTC): what the time of day is read from.
  using WallClock = std::function<std::int64_t()>;

  StripChart(Clock clock, WallClock wall, QWidget* parent = nullptr);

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
  void SetTimeAxis(TimeAxis axis);

  // The time at the right edge and the time shown, in ms of the chart's own time line.
  std::int64_t ViewEnd() const;
  std::int64_t ViewSpan() const { return paused_ ? pausedSpan_ : span_; }
  // Pans and zooms the paused view; the view stays inside the history.
  void ScrollBy(std::int64_t ms);
  void ZoomBy(double factor, std::int64_t keepAt);

  std::size_t SampleCount() const { return history_.Size(); }
  // An input's newest reading; none before the first.
  std::optional<chart::Held> Latest(int input) const { return history_.Latest(input); }

  // The reading drawn nearest to a point of a chart of `size`, among the lines shown: at the
  // time under the point, the line closest above or below it. None outside the plot area and
  // where no line runs.
  struct Pointed {
    int input;
    bool angle;  // on the angle's dashed line
    chart::Held held;
  };
  std::optional<Pointed> PointAt(QPoint at, QSize size) const;
  // The reading at a point as the tooltip says it; empty where PointAt finds none.
  QString PointTextAt(QPoint at, QSize size) const;

  // The time axis of the view in a chart of `size`, and what a picture of it shows (its caption).
  TimeAxisView AxisView(QSize size) const;
  QString Caption(QSize size) const;
  const ChartColours& Colours() const { return colours_; }

  // The legend entry the keys act on.
  int PickedEntry() const { return picked_; }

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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The clock's time now, taken into the history's time line.
  std::int64_t Now();
  std::int64_t OldestTime();
  // The plot area's view of the history, its value axes inset from the frame, and the point of
  // the area where the view's pixel 0, 0 lies.
  chart::View PlotView(const QRect& area) const;
  static QPoint ViewOrigin(const QRect& area);
  std::vector<QPolygon> Line(int input, QSize size, chart::Trace trace) const;
  // The room around the plot area for the axes' labels and titles and the legend.
  struct Margins {
    int left;
    int right;
    int top;
    int bottom;
  };
  Margins MeasureMargins() const;
  void Changed();
  void UpdateTimer();
  void Tick();
  void ClampPausedView();
  // Everything but the lines and the time axis: background, grid, value axes, legend.
  void RenderBackground(QPainter& painter, QSize size) const;
  // The time axis: its grid, ticks, labels and title.
  void RenderTimeAxis(QPainter& painter, QSize size) const;
  void RenderLines(QPainter& painter, QSize size) const;
  // The key to the lines: the value's solid line, and the angle's dashed one while angles show.
  QStringList LegendKeys() const;
  int LegendKeyEnd() const;
  void RenderLegendKey(QPainter& painter, QSize size) const;
  void Pick(int entry);
  void ShowPoint(QPoint at);

  Clock clock_;
  WallClock wall_;
  chart::History history_;
  std::int64_t wallOffset_ = 0;  // the wall clock's ms at 0 on the history's time line
  QTimeZone zone_;
  ChartColours colours_;

  std::int64_t span_ = 60'000;
  bool paused_ = false;
  std::int64_t pausedAt_ = 0;  // the time axis counts from here while paused
  std::int64_t pausedEnd_ = 0;
  std::int64_t pausedSpan_ = 0;
  std::array<bool, kInputs> shown_{true, true, true, true, true, true, true, true};
  bool anglesShown_ = false;
  TimeAxis axis_ = TimeAxis::kSecondsBack;
  int picked_ = 0;

  // What the cached background was drawn for.
  struct Background {
    QSize size;
    qreal pixelRatio;
    std::int64_t span;
    bool angles;
    TimeAxis axis;
    std::array<bool, kInputs> shown;
    bool empty;
    bool operator==(const Background&) const = default;
  };
  QPixmap background_;
  Background backgroundKey_{};
  // Measured when the font or the angle axis changes, not on every paint and tick: a text's
  // measure shapes it anew each time.
  Margins margins_{};

  bool dirty_ = true;
  std::int64_t paintedEnd_ = 0;  // the view's right edge at the last repaint
  QTimer timer_;
  int dragX_ = -1;
};

}  // namespace window
