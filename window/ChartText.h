// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the strip chart writes: the labels and title of its time axis in either of its two ways
// of counting time, the caption of a saved picture, and the text of a pointed-at value. Plain
// functions of times and a time zone, so that every label is tested without a widget.
//
// The chart's own time line (ms, chart/History.h) becomes wall-clock time by adding an offset:
// epoch ms = time line ms + `wallOffset`. Their texts are translated as the chart's own.

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <cstdint>
#include <vector>

namespace window {

enum class TimeAxis {
  kSecondsBack,  // seconds before now, or before the moment of the pause
  kTimeOfDay,    // the wall-clock time, hh:mm:ss
};

struct TimeAxisView {
  TimeAxis axis;
  std::int64_t start;  // the view, on the chart's time line
  std::int64_t end;
  std::int64_t zero;  // seconds back count from here (now, or the moment of the pause)
  bool paused;
  std::int64_t wallOffset;
  QTimeZone zone;
};

struct TimeTick {
  std::int64_t at;  // on the chart's time line
  QString label;
  bool operator==(const TimeTick&) const = default;
};

// The ticks from the view's start to its end, `step` ms apart: on whole steps before the zero
// when counting back, on whole steps of the local time of day otherwise.
std::vector<TimeTick> TimeTicks(const TimeAxisView& view, std::int64_t step);
// A label at least as wide as any of TimeTicks' at this step, to space them by.
QString WidestTimeLabel(TimeAxis axis, std::int64_t step);
// The line under the axis: what the labels count, and the dates where the view crosses midnight.
QString TimeAxisTitle(const TimeAxisView& view);

// A span as a person says it: "10 s", "1 min", "2 min 30 s", "1.5 s".
QString SpanText(std::int64_t ms);
// What a saved picture shows: the inputs drawn, the date and time range and the span.
QString PictureCaption(const TimeAxisView& view, const QStringList& inputs, bool angles);
// A plotted point: its input, its value (or angle) and when it was read, counted as the axis does.
QString PointText(const TimeAxisView& view, const QString& input, bool angle, int value,
                  std::int64_t at);

}  // namespace window
