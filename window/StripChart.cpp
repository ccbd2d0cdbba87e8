// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/StripChart.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "window/StripChartAccessible.h"

namespace window {

namespace {

// Steps of the time axis, the first that leaves room between its labels wins.
constexpr std::array<std::int64_t, 13> kTimeSteps = {
    100, 200, 500, 1000, 2000, 5000, 10'000, 15'000, 30'000, 60'000, 120'000, 300'000, 600'000};
constexpr std::array<int, 6> kValueTicks = {0, 200, 400, 600, 800, 1000};
constexpr std::array<int, 5> kAngleTicks = {0, 4, 8, 12, 15};
constexpr int kSwatch = 18;
constexpr int kGap = 6;
constexpr double kZoomStep = 0.8;
constexpr int kFocusMark = 2;  // pixels of the mark around the picked legend entry

}  // namespace

StripChart::StripChart(Clock clock, WallClock wall, QWidget* parent)
    : QWidget(parent),
      clock_(std::move(clock)),
      wall_(std::move(wall)),
      zone_(QTimeZone::systemTimeZone()),
      colours_(ChartColoursFor(palette())) {
  [[maybe_unused]] static const bool accessibleInstalled = [] {
    QAccessible::installFactory(StripChartAccessibleFactory);
    return true;
  }();
  // The time of day is right from the start, before any reading: the time line's 0 is now.
  wallOffset_ = wall_();
  setFocusPolicy(Qt::StrongFocus);
  // The pointer's reading shows while paused, without a button held.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  margins_ = MeasureMargins();
  timer_.setInterval(kPaintIntervalMs);
  // Ticks set to the moment the view moves by a pixel: a coarse timer's early firing would miss
  // it and wait another tick.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &StripChart::Tick);
}

std::int64_t StripChart::Now() {
  const std::int64_t now = history_.Advance(clock_());
  wallOffset_ = wall_() - now;
  return now;
}

void StripChart::Add(const std::array<int, kInputs>& values,
                     const std::array<int, kInputs>& angles) {
  const bool starts = !history_.Live();
  history_.Add(clock_(), values, angles);
  wallOffset_ = wall_() - *history_.Newest();
  // While the lines run, the next repaint comes when the view has moved by a pixel, and shows
  // the new sample then; only the start of a run needs one of its own.
  if (starts) {
    Changed();
  } else {
    UpdateTimer();
  }
}

void StripChart::End() {
  if (history_.End(clock_())) {
    Changed();
  }
}

std::int64_t StripChart::OldestTime() {
  return history_.Oldest().value_or(Now());
}

void StripChart::Changed() {
  // A paused view stands still: what arrives lies to the right of it.
  if (!paused_) {
    dirty_ = true;
  }
  UpdateTimer();
}

void StripChart::UpdateTimer() {
  const bool moving = (history_.Live() && !paused_) || dirty_;
  if (isVisible() && moving) {
    if (!timer_.isActive()) {
      timer_.start();
    }
  } else {
    timer_.stop();
  }
}

void StripChart::Tick() {
  // A reading on every tick keeps the time line right across the counter's wrap even while
  // the link drops every frame as unchanged and nothing is added.
  const std::int64_t now = Now();
  // While the link is up the right edge follows the clock, and a repaint is only worth it once
  // the view has moved by a pixel: at the longer spans that is far less often than frames come.
  const QRect area = PlotArea(size());
  const bool following = history_.Live() && !paused_ && area.width() > 0;
  // The time the view takes to move by a pixel, rounded up.
  const std::int64_t pixelMs = following ? (ViewSpan() + area.width() - 1) / area.width() : 0;
  const bool repaint = dirty_ || (following && now - paintedEnd_ >= pixelMs);
  if (repaint) {
    update();
  }
  // The next look comes when the view will have moved by a pixel, and not sooner than the
  // paint interval after a repaint: at a minute over a few hundred pixels, ten ticks a second
  // instead of thirty that find nothing to draw.
  const std::int64_t due = (repaint ? now : paintedEnd_) + pixelMs - now;
  timer_.setInterval(
      following ? static_cast<int>(std::max<std::int64_t>(repaint ? kPaintIntervalMs : 1, due))
                : kPaintIntervalMs);
  UpdateTimer();
}

void StripChart::SetSpan(std::int64_t ms) {
  span_ = std::clamp(ms, kShortestSpanMs, kLongestSpanMs);
  // A shorter span moves the view sooner than the tick set for the longer one.
  timer_.setInterval(kPaintIntervalMs);
  if (paused_) {
    pausedSpan_ = span_;
    ClampPausedView();
  }
  update();
}

void StripChart::SetPaused(bool paused) {
  if (paused == paused_) {
    return;
  }
  if (paused) {
    pausedEnd_ = ViewEnd();
    pausedAt_ = pausedEnd_;
    pausedSpan_ = span_;
  }
  paused_ = paused;
  if (!paused) {
    QToolTip::hideText();
  }
  dirty_ = true;
  update();
  UpdateTimer();
}

void StripChart::SetInputShown(int input, bool shown) {
  if (input < 0 || input >= kInputs) {
    return;
  }
  shown_[static_cast<std::size_t>(input)] = shown;
  update();
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    event.setChild(input);
    QAccessible::updateAccessibility(&event);
  }
}

bool StripChart::InputShown(int input) const {
  return input >= 0 && input < kInputs && shown_[static_cast<std::size_t>(input)];
}

void StripChart::SetAnglesShown(bool shown) {
  anglesShown_ = shown;
  margins_ = MeasureMargins();
  update();
}

void StripChart::SetTimeAxis(TimeAxis axis) {
  axis_ = axis;
  update();
}

std::int64_t StripChart::ViewEnd() const {
  if (paused_) {
    return pausedEnd_;
  }
  if (!history_.Live() && !history_.Empty()) {
    return *history_.Newest();  // where the lines ended
  }
  return history_.TimeOf(clock_());
}

void StripChart::ScrollBy(std::int64_t ms) {
  if (!paused_) {
    return;
  }
  pausedEnd_ += ms;
  ClampPausedView();
  update();
}

void StripChart::ZoomBy(double factor, std::int64_t keepAt) {
  if (!paused_) {
    return;
  }
  const std::int64_t start = pausedEnd_ - pausedSpan_;
  const double share =
      std::clamp(static_cast<double>(keepAt - start) / static_cast<double>(pausedSpan_), 0.0, 1.0);
  const std::int64_t span =
      std::clamp(static_cast<std::int64_t>(std::llround(static_cast<double>(pausedSpan_) * factor)),
                 kShortestSpanMs, kLongestSpanMs);
  pausedEnd_ =
      keepAt + static_cast<std::int64_t>(std::llround((1.0 - share) * static_cast<double>(span)));
  pausedSpan_ = span;
  ClampPausedView();
  update();
}

void StripChart::ClampPausedView() {
  pausedSpan_ = std::clamp(pausedSpan_, kShortestSpanMs, kLongestSpanMs);
  // Back to the oldest sample kept, but never past the moment of the pause.
  pausedEnd_ = std::max(pausedEnd_, std::min(pausedAt_, OldestTime() + pausedSpan_));
  pausedEnd_ = std::min(pausedEnd_, pausedAt_);
}

StripChart::Margins StripChart::MeasureMargins() const {
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  return {.left = line + kGap + metrics.horizontalAdvance(QStringLiteral("1000")) + kGap,
          .right = anglesShown_
                       ? line + kGap + metrics.horizontalAdvance(QStringLiteral("15")) + kGap
                       : 2 * kGap,
          .top = line + 2 * kGap,
          .bottom = 2 * line + 3 * kGap};
}

QRect StripChart::PlotArea(QSize size) const {
  const Margins& m = margins_;
  return QRect(m.left, m.top, std::max(0, size.width() - m.left - m.right),
               std::max(0, size.height() - m.top - m.bottom));
}

QRect StripChart::LegendEntry(int input, QSize size) const {
  if (input < 0 || input >= kInputs) {
    return {};
  }
  const QFontMetrics metrics(font());
  int x = PlotArea(size).left();
  for (int i = 0;; ++i) {
    const int width = kSwatch + kGap / 2 + metrics.horizontalAdvance(tr("In%1").arg(i + 1));
    if (i == input) {
      return QRect(x, kGap / 2, width, metrics.height() + kGap);
    }
    x += width + 2 * kGap;
  }
}

std::vector<QPolygon> StripChart::ValueLine(int input, QSize size) const {
  return Line(input, size, chart::Trace::kValue);
}

std::vector<QPolygon> StripChart::AngleLine(int input, QSize size) const {
  return anglesShown_ ? Line(input, size, chart::Trace::kAngle) : std::vector<QPolygon>{};
}

chart::View StripChart::PlotView(const QRect& area) const {
  const std::int64_t end = ViewEnd();
  // The value axes stop short of the frame, so that a line at 0 or at full scale shows beside
  // the frame instead of under it.
  return {.start = end - ViewSpan(),
          .end = end,
          .width = area.width(),
          .height = area.height() - 2 * kAxisInset};
}

QPoint StripChart::ViewOrigin(const QRect& area) {
  return {area.left(), area.top() + kAxisInset};
}

std::vector<QPolygon> StripChart::Line(int input, QSize size, chart::Trace trace) const {
  if (!InputShown(input)) {
    return {};
  }
  const QRect area = PlotArea(size);
  const QPoint origin = ViewOrigin(area);
  std::vector<QPolygon> lines;
  for (const chart::Run& run : history_.Runs(input, trace, PlotView(area))) {
    QPolygon& line = lines.emplace_back(static_cast<qsizetype>(run.size()));
    for (std::size_t i = 0; i < run.size(); ++i) {
      line[static_cast<qsizetype>(i)] = origin + QPoint(run[i].x, run[i].y);
    }
  }
  return lines;
}

TimeAxisView StripChart::AxisView(QSize size) const {
  const chart::View view = PlotView(PlotArea(size));
  return {.axis = axis_,
          .start = view.start,
          .end = view.end,
          .zero = paused_ ? pausedAt_ : view.end,
          .paused = paused_,
          .wallOffset = wallOffset_,
          .zone = zone_};
}

QString StripChart::Caption(QSize size) const {
  QStringList inputs;
  for (int input = 0; input < kInputs; ++input) {
    if (InputShown(input)) {
      inputs << tr("In%1").arg(input + 1);
    }
  }
  return PictureCaption(AxisView(size), inputs, anglesShown_);
}

void StripChart::RenderBackground(QPainter& painter, QSize size) const {
  const QRect area = PlotArea(size);
  const chart::View view = PlotView(area);
  const QPoint origin = ViewOrigin(area);
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  painter.setFont(font());
  painter.fillRect(QRect(QPoint(0, 0), size), palette().window());
  painter.fillRect(area, colours_.ground);

  const QColor ink = palette().color(QPalette::WindowText);

  // Value axis, left.
  for (const int v : kValueTicks) {
    const int y = origin.y() + view.Y(v, kMaxValue);
    painter.setPen(colours_.grid);
    painter.drawLine(area.left(), y, area.right(), y);
    painter.setPen(ink);
    painter.drawLine(area.left() - 4, y, area.left(), y);
    painter.drawText(QRect(0, y - line / 2, area.left() - kGap, line),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
  }
  painter.save();
  painter.translate(kGap / 2.0, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRect(-area.height() / 2, 0, area.height(), line), Qt::AlignCenter,
                   tr("Value (0..1023)"));
  painter.restore();

  // Angle axis, right.
  if (anglesShown_) {
    for (const int a : kAngleTicks) {
      const int y = origin.y() + view.Y(a, kMaxAngle);
      painter.drawLine(area.right(), y, area.right() + 4, y);
      painter.drawText(QRect(area.right() + kGap, y - line / 2, size.width(), line),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::number(a));
    }
    painter.save();
    painter.translate(size.width() - kGap / 2.0, area.center().y());
    painter.rotate(90);
    painter.drawText(QRect(-area.height() / 2, 0, area.height(), line), Qt::AlignCenter,
                     tr("Angle (0..15), dashed"));
    painter.restore();
  }

  // Legend: an entry per input; a switched-off input is greyed.
  for (int input = 0; input < kInputs; ++input) {
    const QRect entry = LegendEntry(input, size);
    const bool shown = InputShown(input);
    const QColor colour = shown ? colours_.inputs[static_cast<std::size_t>(input)] : colours_.grid;
    const int y = entry.center().y();
    painter.setPen(QPen(colour, 3));
    painter.drawLine(entry.left() + 1, y, entry.left() + kSwatch - 2, y);
    painter.setPen(shown ? ink : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(entry.adjusted(kSwatch + kGap / 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     tr("In%1").arg(input + 1));
  }
  RenderLegendKey(painter, size);
}

QStringList StripChart::LegendKeys() const {
  QStringList keys{tr("value, left axis")};
  if (anglesShown_) {
    keys << tr("angle, right axis");
  }
  return keys;
}

int StripChart::LegendKeyEnd() const {
  const QFontMetrics metrics(font());
  int x = kGap;
  for (const QString& key : LegendKeys()) {
    x += kSwatch + kGap / 2 + metrics.horizontalAdvance(key) + 2 * kGap;
  }
  return x - 2 * kGap;
}

void StripChart::RenderLegendKey(QPainter& painter, QSize size) const {
  // Which line is which and where its axis is, in the ink of the text: in the bottom row's left
  // corner, beside the time axis's title, where the window's narrowest width still has room.
  const QFontMetrics metrics(font());
  const QColor ink = palette().color(QPalette::WindowText);
  const QRect area = PlotArea(size);
  const QRect row(0, area.bottom() + 2 * kGap + metrics.height(), size.width(), metrics.height());
  int x = kGap;
  const QStringList keys = LegendKeys();
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const int y = row.center().y();
    painter.setPen(QPen(ink, 1, i == 0 ? Qt::SolidLine : Qt::DashLine));
    painter.drawLine(x, y, x + kSwatch, y);
    painter.setPen(ink);
    const int width = metrics.horizontalAdvance(keys[i]);
    painter.drawText(QRect(x + kSwatch + kGap / 2, row.top(), width, row.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, keys[i]);
    x += kSwatch + kGap / 2 + width + 2 * kGap;
  }
}

void StripChart::RenderTimeAxis(QPainter& painter, QSize size) const {
  const QRect area = PlotArea(size);
  const chart::View view = PlotView(area);
  const QPoint origin = ViewOrigin(area);
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  const QColor ink = palette().color(QPalette::WindowText);
  painter.setFont(font());

  const TimeAxisView axis = AxisView(size);
  const std::int64_t span = view.end - view.start;
  const auto roomFor = [&](std::int64_t step) {
    return metrics.horizontalAdvance(WidestTimeLabel(axis_, step)) + 2 * kGap;
  };
  std::int64_t step = kTimeSteps.back();
  for (const std::int64_t candidate : kTimeSteps) {
    if (area.width() > 0 && candidate * area.width() >= span * roomFor(candidate)) {
      step = candidate;
      break;
    }
  }
  const int labelRoom = roomFor(step);
  for (const TimeTick& tick : TimeTicks(axis, step)) {
    const int x = origin.x() + view.X(tick.at);
    painter.setPen(colours_.grid);
    painter.drawLine(x, area.top(), x, area.bottom());
    painter.setPen(ink);
    painter.drawLine(x, area.bottom(), x, area.bottom() + 4);
    painter.drawText(QRect(x - labelRoom / 2, area.bottom() + kGap, labelRoom, line),
                     Qt::AlignCenter, tick.label);
  }
  // Centred under the axis, or beside the legend's key where that leaves no room.
  const QString title = TimeAxisTitle(axis);
  const int titleWidth = metrics.horizontalAdvance(title);
  const int titleLeft =
      std::max(area.left() + (area.width() - titleWidth) / 2, LegendKeyEnd() + 2 * kGap);
  painter.drawText(QRect(titleLeft, area.bottom() + 2 * kGap + line, titleWidth, line),
                   Qt::AlignCenter, title);
}

void StripChart::RenderLines(QPainter& painter, QSize size) const {
  painter.save();
  painter.setClipRect(PlotArea(size));
  // One-pixel pens: the raster engine draws them directly, where a wider pen is stroked into an
  // outline first, which costs a hundred times more for a line that zigzags at every pixel.
  for (int input = 0; input < kInputs; ++input) {
    const QColor colour = colours_.inputs[static_cast<std::size_t>(input)];
    if (anglesShown_) {
      painter.setPen(QPen(colour, 1, Qt::DashLine));
      for (const QPolygon& polyline : AngleLine(input, size)) {
        painter.drawPolyline(polyline);
      }
    }
    painter.setPen(QPen(colour, 1));
    for (const QPolygon& polyline : ValueLine(input, size)) {
      painter.drawPolyline(polyline);
    }
  }
  painter.restore();
}

void StripChart::Render(QPainter& painter, QSize size) const {
  RenderBackground(painter, size);
  RenderTimeAxis(painter, size);
  RenderLines(painter, size);
}

void StripChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // While the view follows the newest sample, its value axes and legend stand still, and so does
  // the time axis when it counts back from now: they are drawn once and only the lines each time.
  // The time of day moves along with the view, so its axis is drawn each time.
  if (paused_) {
    Render(painter, size());
  } else {
    const bool timeStandsStill = axis_ == TimeAxis::kSecondsBack;
    const Background key{size(), devicePixelRatio(), span_, anglesShown_, axis_,
                         shown_, history_.Empty()};
    if (background_.isNull() || !(key == backgroundKey_)) {
      background_ = QPixmap(size() * devicePixelRatio());
      background_.setDevicePixelRatio(devicePixelRatio());
      QPainter backgroundPainter(&background_);
      RenderBackground(backgroundPainter, size());
      if (timeStandsStill) {
        RenderTimeAxis(backgroundPainter, size());
      }
      backgroundKey_ = key;
    }
    painter.drawPixmap(0, 0, background_);
    if (!timeStandsStill) {
      RenderTimeAxis(painter, size());
    }
    RenderLines(painter, size());
  }
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusMark));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(LegendEntry(picked_, size()).adjusted(-kFocusMark, 0, kFocusMark, 0));
  }
  dirty_ = false;
  paintedEnd_ = ViewEnd();
}

void StripChart::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  dirty_ = true;
  UpdateTimer();
}

void StripChart::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  UpdateTimer();
}

void StripChart::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  for (int input = 0; input < kInputs; ++input) {
    if (LegendEntry(input, size()).contains(at)) {
      SetInputShown(input, !InputShown(input));
      return;
    }
  }
  if (paused_ && event->button() == Qt::LeftButton) {
    dragX_ = at.x();
    ShowPoint(at);
  }
}

void StripChart::mouseMoveEvent(QMouseEvent* event) {
  const int width = PlotArea(size()).width();
  if (dragX_ < 0 && paused_) {
    ShowPoint(event->position().toPoint());
    return;
  }
  if (dragX_ < 0 || width <= 0) {
    return;
  }
  const int x = event->position().toPoint().x();
  ScrollBy(static_cast<std::int64_t>(dragX_ - x) * ViewSpan() / width);
  dragX_ = x;
}

void StripChart::mouseReleaseEvent(QMouseEvent*) {
  dragX_ = -1;
}

void StripChart::wheelEvent(QWheelEvent* event) {
  const QRect area = PlotArea(size());
  if (!paused_ || area.width() <= 0 || event->angleDelta().y() == 0) {
    event->ignore();
    return;
  }
  const int x = std::clamp(static_cast<int>(event->position().x()), area.left(), area.right());
  const std::int64_t at = ViewEnd() - ViewSpan() +
                          static_cast<std::int64_t>(x - area.left()) * ViewSpan() / area.width();
  ZoomBy(event->angleDelta().y() > 0 ? kZoomStep : 1.0 / kZoomStep, at);
}

void StripChart::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      SetInputShown(picked_, !InputShown(picked_));
      return;
    case Qt::Key_Up:
      Pick(picked_ - 1);
      return;
    case Qt::Key_Down:
      Pick(picked_ + 1);
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (!paused_) {
        Pick(picked_ + (event->key() == Qt::Key_Left ? -1 : 1));
        return;
      }
      break;
    default:
      break;
  }
  if (!paused_) {
    QWidget::keyPressEvent(event);
    return;
  }
  const std::int64_t middle = ViewEnd() - ViewSpan() / 2;
  switch (event->key()) {
    case Qt::Key_Left:
      ScrollBy(-ViewSpan() / 10);
      break;
    case Qt::Key_Right:
      ScrollBy(ViewSpan() / 10);
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      ZoomBy(kZoomStep, middle);
      break;
    case Qt::Key_Minus:
      ZoomBy(1.0 / kZoomStep, middle);
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void StripChart::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
  Pick(picked_);  // tells assistive technology which entry has the focus
}

void StripChart::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void StripChart::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    colours_ = ChartColoursFor(palette());
    background_ = QPixmap();
    update();
  } else if (event->type() == QEvent::FontChange) {
    margins_ = MeasureMargins();
    background_ = QPixmap();
  }
}

void StripChart::Pick(int entry) {
  picked_ = std::clamp(entry, 0, kInputs - 1);
  update();
  if (hasFocus() && QAccessible::isActive()) {
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(picked_);
    QAccessible::updateAccessibility(&focus);
  }
}

std::optional<StripChart::Pointed> StripChart::PointAt(QPoint at, QSize size) const {
  const QRect area = PlotArea(size);
  if (!area.contains(at) || area.width() < 2) {
    return std::nullopt;
  }
  const chart::View view = PlotView(area);
  // The last time drawn in the pointer's column: a step drawn there shows its new value.
  const std::int64_t column = at.x() - area.left();
  const std::int64_t t = std::min(
      view.end, view.start + ((column + 1) * (view.end - view.start) - 1) / (area.width() - 1));
  const QPoint origin = ViewOrigin(area);
  std::optional<Pointed> nearest;
  int distance = INT_MAX;
  for (int input = 0; input < kInputs; ++input) {
    const std::optional<chart::Held> held =
        InputShown(input) ? history_.HeldAt(input, t) : std::nullopt;
    if (!held) {
      continue;
    }
    const auto consider = [&](bool angle, int y) {
      if (std::abs(origin.y() + y - at.y()) < distance) {
        distance = std::abs(origin.y() + y - at.y());
        nearest = Pointed{.input = input, .angle = angle, .held = *held};
      }
    };
    consider(false, view.Y(held->value, kMaxValue));
    if (anglesShown_) {
      consider(true, view.Y(held->angle, kMaxAngle));
    }
  }
  return nearest;
}

QString StripChart::PointTextAt(QPoint at, QSize size) const {
  const std::optional<Pointed> pointed = PointAt(at, size);
  if (!pointed) {
    return {};
  }
  return PointText(AxisView(size), tr("In%1").arg(pointed->input + 1), pointed->angle,
                   pointed->angle ? pointed->held.angle : pointed->held.value, pointed->held.at);
}

void StripChart::ShowPoint(QPoint at) {
  const QString text = PointTextAt(at, size());
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(mapToGlobal(at), text, this);
  }
}

QSize StripChart::sizeHint() const {
  return {520, 300};
}

QSize StripChart::minimumSizeHint() const {
  return {240, 140};
}

}  // namespace window
