// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/ChartText.h"

#include <QCoreApplication>
#include <QDateTime>

namespace window {

namespace {

// Turns times on the chart's own line into the words shown around it. Wall adds the view's offset
// and applies its zone, so clock labels, dates and the midnight test all agree on one local time.
// Counting back uses only the distance to the view's zero and never touches the zone. The
// functions keep no state. The translation context is spelled out because these are free
// functions, and it must stay the same for existing translations to be found.
QDateTime Wall(const TimeAxisView& view, std::int64_t at) {
  return QDateTime::fromMSecsSinceEpoch(at + view.wallOffset, view.zone);
}

// Six significant digits without trailing zeros: -1500 gives "-1.5" and -2000 gives "-2".
QString SecondsLabel(std::int64_t ms) {
  return QString::number(static_cast<double>(ms) / 1000.0, 'g', 6);
}

// hh:mm:ss, with tenths where the ticks are closer than a second.
QString ClockLabel(const QDateTime& time, std::int64_t step) {
  QString label = time.toString(QStringLiteral("HH:mm:ss"));
  // Tenths are cut, not rounded: 960 ms gives 9, where rounding would give a two-digit 10.
  if (step < 1000) {
    label += QLatin1Char('.') + QString::number(time.time().msec() / 100);
  }
  return label;
}

QString Date(const QDateTime& time) {
  return time.toString(QStringLiteral("yyyy-MM-dd"));
}

bool CrossesMidnight(const TimeAxisView& view) {
  // Compares local dates, so a view that ends exactly at 00:00:00 already counts as crossing.
  return Wall(view, view.start).date() != Wall(view, view.end).date();
}

}  // namespace

std::vector<TimeTick> TimeTicks(const TimeAxisView& view, std::int64_t step) {
  std::vector<TimeTick> ticks;
  // A step of zero would divide by zero below, and a negative one would never reach the end.
  if (step <= 0 || view.end < view.start) {
    return ticks;
  }
  std::int64_t tick = 0;
  // The division rounds down, so the first tick is not before the start: zero 10000, start 3500
  // and step 2000 give 3 steps, a tick at 4000 labelled "-6".
  if (view.axis == TimeAxis::kSecondsBack) {
    // Whole steps before the zero, which lies at or after the view's end.
    tick = view.zero - ((view.zero - view.start) / step) * step;
  } else {
    // Whole steps of the local time: 10:00:00, 10:00:10, ... whatever the zone's offset.
    const std::int64_t offset =
        std::int64_t{Wall(view, view.end).offsetFromUtc()} * 1000 + view.wallOffset;
    // One zone offset, the one at the view's end, places all ticks, so their spacing stays even if
    // the clocks change within the view.
    const std::int64_t local = view.start + offset;
    // Rounds up to a whole step: 12000 at step 5000 gives 15000. Division truncates towards zero,
    // which is already up for a negative time: -12000 gives -10000.
    const std::int64_t first = local >= 0 ? (local + step - 1) / step * step : local / step * step;
    tick = first - offset;
  }
  for (; tick <= view.end; tick += step) {
    ticks.push_back({tick, view.axis == TimeAxis::kSecondsBack
                               ? SecondsLabel(tick - view.zero)
                               : ClockLabel(Wall(view, tick), step)});
  }
  return ticks;
}

QString WidestTimeLabel(TimeAxis axis, std::int64_t step) {
  if (axis == TimeAxis::kSecondsBack) {
    // Room for a sign, three digits and one decimal, whatever the step.
    return QStringLiteral("-600.5");
  }
  // The limit of 1000 ms must match ClockLabel's, or labels with tenths get too little room.
  return step < 1000 ? QStringLiteral("00:00:00.0") : QStringLiteral("00:00:00");
}

QString TimeAxisTitle(const TimeAxisView& view) {
  if (view.axis == TimeAxis::kSecondsBack) {
    return view.paused
               ? QCoreApplication::translate("window::StripChart", "Time (s, 0 = when paused)")
               : QCoreApplication::translate("window::StripChart", "Time (s, 0 = now)");
  }
  if (CrossesMidnight(view)) {
    return QCoreApplication::translate("window::StripChart", "Time of day (%1 to %2)")
        .arg(Date(Wall(view, view.start)), Date(Wall(view, view.end)));
  }
  return QCoreApplication::translate("window::StripChart", "Time of day");
}

QString SpanText(std::int64_t ms) {
  const std::int64_t minutes = ms / 60'000;
  // 90500 ms splits into 1 minute and 30500 ms, giving "1 min 30.5 s"; a span of 0 gives "0 s".
  const std::int64_t rest = ms % 60'000;
  const QString seconds = QString::number(static_cast<double>(rest) / 1000.0, 'g', 6);
  if (minutes == 0) {
    return QCoreApplication::translate("window::StripChart", "%1 s").arg(seconds);
  }
  return rest == 0 ? QCoreApplication::translate("window::StripChart", "%1 min").arg(minutes)
                   : QCoreApplication::translate("window::StripChart", "%1 min %2 s")
                         .arg(minutes)
                         .arg(seconds);
}

QString PictureCaption(const TimeAxisView& view, const QStringList& inputs, bool angles) {
  const QDateTime from = Wall(view, view.start);
  const QDateTime to = Wall(view, view.end);
  const QString time = QStringLiteral("HH:mm:ss");
  const QString range = CrossesMidnight(view)
                            ? QCoreApplication::translate("window::StripChart", "%1 %2 to %3 %4")
                                  .arg(Date(from), from.toString(time), Date(to), to.toString(time))
                            : QCoreApplication::translate("window::StripChart", "%1, %2 to %3")
                                  .arg(Date(from), from.toString(time), to.toString(time));
  const QString shown = inputs.isEmpty()
                            ? QCoreApplication::translate("window::StripChart", "no input shown")
                            : inputs.join(QStringLiteral(", "));
  // One arg call fills all three places in a single pass, so a percent sign and digit inside an
  // input's name is not taken for a place to fill.
  return (angles ? QCoreApplication::translate("window::StripChart",
                                               "%1 (span %2): values of %3, angles dashed")
                 : QCoreApplication::translate("window::StripChart", "%1 (span %2): values of %3"))
      .arg(range, SpanText(view.end - view.start), shown);
}

QString PointText(const TimeAxisView& view, const QString& input, bool angle, int value,
                  std::int64_t at) {
  // Three fixed decimals, unlike the axis labels: 1500 ms before the zero reads "-1.500 s".
  const QString when =
      view.axis == TimeAxis::kSecondsBack
          ? QCoreApplication::translate("window::StripChart", "%1 s")
                .arg(QString::number(static_cast<double>(at - view.zero) / 1000.0, 'f', 3))
          : Wall(view, at).toString(QStringLiteral("HH:mm:ss.zzz"));
  return (angle ? QCoreApplication::translate("window::StripChart", "%1 angle %2 at %3")
                : QCoreApplication::translate("window::StripChart", "%1 value %2 at %3"))
      .arg(input)
      .arg(value)
      .arg(when);
}

}  // namespace window
