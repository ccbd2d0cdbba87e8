// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/StripChart.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace window {

namespace {

// Ten colours that print and project apart (the common "tab10" set), the first eight.
const std::array<QColor, StripChart::kInputs> kColours = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f)};

// Steps of the time axis, the first that leaves room between its labels wins.
constexpr std::array<std::int64_t, 13> kTimeSteps = {
    100, 200, 500, 1000, 2000, 5000, 10'000, 15'000, 30'000, 60'000, 120'000, 300'000, 600'000};
constexpr std::array<int, 6> kValueTicks = {0, 200, 400, 600, 800, 1000};
constexpr std::array<int, 5> kAngleTicks = {0, 4, 8, 12, 15};
constexpr int kSwatch = 18;
constexpr int kGap = 6;
constexpr double kZoomStep = 0.8;

QString SecondsLabel(std::int64_t ms) {
  return QString::number(static_cast<double>(ms) / 1000.0, 'g', 6);
}

}  // namespace

StripChart::StripChart(Clock clock, QWidget* parent) : QWidget(parent), clock_(std::move(clock)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  timer_.setInterval(kPaintIntervalMs);
  // Ticks set to the moment the view moves by a pixel: a coarse timer's early firing would miss
  // it and wait another tick.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &StripChart::Tick);
}

std::int64_t StripChart::Now() {
  return history_.Advance(clock_());
}

void StripChart::Add(const std::array<int, kInputs>& values,
                     const std::array<int, kInputs>& angles) {
  const bool starts = !history_.Live();
  history_.Add(clock_(), values, angles);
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
}

bool StripChart::InputShown(int input) const {
  return input >= 0 && input < kInputs && shown_[static_cast<std::size_t>(input)];
}

void StripChart::SetAnglesShown(bool shown) {
  anglesShown_ = shown;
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

QRect StripChart::PlotArea(QSize size) const {
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  const int left = line + kGap + metrics.horizontalAdvance(QStringLiteral("1000")) + kGap;
  const int right = anglesShown_
                        ? line + kGap + metrics.horizontalAdvance(QStringLiteral("15")) + kGap
                        : 2 * kGap;
  const int top = line + 2 * kGap;
  const int bottom = 2 * line + 3 * kGap;
  return QRect(left, top, std::max(0, size.width() - left - right),
               std::max(0, size.height() - top - bottom));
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

void StripChart::RenderBackground(QPainter& painter, QSize size) const {
  const QRect area = PlotArea(size);
  const chart::View view = PlotView(area);
  const QPoint origin = ViewOrigin(area);
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  painter.setFont(font());
  painter.fillRect(QRect(QPoint(0, 0), size), palette().window());
  painter.fillRect(area, Qt::white);

  const QColor grid(0xdd, 0xdd, 0xdd);
  const QColor ink = palette().color(QPalette::WindowText);

  // Value axis, left.
  for (const int v : kValueTicks) {
    const int y = origin.y() + view.Y(v, kMaxValue);
    painter.setPen(grid);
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

  // Time axis: seconds before now, or before the moment of the pause.
  const std::int64_t span = view.end - view.start;
  const std::int64_t zero = paused_ ? pausedAt_ : view.end;
  const int labelRoom = metrics.horizontalAdvance(QStringLiteral("-600.5")) + 2 * kGap;
  std::int64_t step = kTimeSteps.back();
  for (const std::int64_t candidate : kTimeSteps) {
    if (area.width() > 0 && candidate * area.width() >= span * labelRoom) {
      step = candidate;
      break;
    }
  }
  // The first tick at or after the view's start, on whole steps before `zero`.
  std::int64_t tick = zero - ((zero - view.start) / step) * step;
  for (; tick <= view.end; tick += step) {
    const int x = origin.x() + view.X(tick);
    painter.setPen(grid);
    painter.drawLine(x, area.top(), x, area.bottom());
    painter.setPen(ink);
    painter.drawLine(x, area.bottom(), x, area.bottom() + 4);
    painter.drawText(QRect(x - labelRoom / 2, area.bottom() + kGap, labelRoom, line),
                     Qt::AlignCenter, SecondsLabel(tick - zero));
  }
  painter.drawText(QRect(area.left(), area.bottom() + 2 * kGap + line, area.width(), line),
                   Qt::AlignCenter,
                   paused_ ? tr("Time (s, 0 = when paused)") : tr("Time (s, 0 = now)"));

  // Legend: an entry per input; a switched-off input is greyed.
  for (int input = 0; input < kInputs; ++input) {
    const QRect entry = LegendEntry(input, size);
    const bool shown = InputShown(input);
    const QColor colour = shown ? kColours[static_cast<std::size_t>(input)] : grid;
    const int y = entry.center().y();
    painter.setPen(QPen(colour, 3));
    painter.drawLine(entry.left() + 1, y, entry.left() + kSwatch - 2, y);
    painter.setPen(shown ? ink : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(entry.adjusted(kSwatch + kGap / 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     tr("In%1").arg(input + 1));
  }
}

void StripChart::RenderLines(QPainter& painter, QSize size) const {
  painter.save();
  painter.setClipRect(PlotArea(size));
  // One-pixel pens: the raster engine draws them directly, where a wider pen is stroked into an
  // outline first, which costs a hundred times more for a line that zigzags at every pixel.
  for (int input = 0; input < kInputs; ++input) {
    const QColor colour = kColours[static_cast<std::size_t>(input)];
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
  RenderLines(painter, size);
}

void StripChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // While the view follows the newest sample, its axes, labels and legend stand still (the time
  // axis counts back from now), so they are drawn once and only the lines each time.
  if (paused_) {
    Render(painter, size());
  } else {
    const Background key{size(), devicePixelRatio(), span_, anglesShown_, shown_, history_.Empty()};
    if (background_.isNull() || !(key == backgroundKey_)) {
      background_ = QPixmap(size() * devicePixelRatio());
      background_.setDevicePixelRatio(devicePixelRatio());
      QPainter backgroundPainter(&background_);
      RenderBackground(backgroundPainter, size());
      backgroundKey_ = key;
    }
    painter.drawPixmap(0, 0, background_);
    RenderLines(painter, size());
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
  }
}

void StripChart::mouseMoveEvent(QMouseEvent* event) {
  const int width = PlotArea(size()).width();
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

QSize StripChart::sizeHint() const {
  return {520, 300};
}

QSize StripChart::minimumSizeHint() const {
  return {240, 140};
}

}  // namespace window
