// SPDX-License-Identifier: GPL-3.0-or-later
// What the strip chart writes and the colours it draws in, without a widget: the time axis's
// labels and title in both ways of counting (across midnight and in zones off UTC), the caption of
// a picture, the text of a pointed-at reading, and the colours a light and a dark palette give.

#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>
#include <QTest>
#include <QTimeZone>
#include <array>
#include <cmath>

#include "window/ChartColours.h"
#include "window/ChartText.h"

using window::TimeAxis;
using window::TimeAxisView;

Q_DECLARE_METATYPE(TimeAxis)

namespace {

std::int64_t Epoch(const char* utc) {
  return QDateTime::fromString(utc, Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// A view from 0 to `end` on the chart's time line whose 0 is `wallAt0` (UTC) in a zone
// `offsetSeconds` east of UTC; it counts back from its end.
TimeAxisView View(TimeAxis axis, std::int64_t end, const char* wallAt0 = "2026-12-26T10:00:00Z",
                  int offsetSeconds = 0) {
  return {.axis = axis,
          .start = 0,
          .end = end,
          .zero = end,
          .paused = false,
          .wallOffset = Epoch(wallAt0),
          .zone = QTimeZone(offsetSeconds)};
}

QStringList Labels(const TimeAxisView& view, std::int64_t step) {
  QStringList labels;
  for (const window::TimeTick& tick : window::TimeTicks(view, step)) {
    labels << tick.label;
  }
  return labels;
}

// A palette whose base and text are these, the rest as Qt's own.
QPalette Palette(QColor base, QColor text) {
  QPalette palette;
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Window, base);
  palette.setColor(QPalette::WindowText, text);
  return palette;
}

// CIE 1976 colour difference, in CIELAB under D65: 10 and more reads as another colour at a glance.
double DeltaE(const QColor& a, const QColor& b) {
  const auto lab = [](const QColor& c) {
    const auto linear = [](double v) {
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c.redF());
    const double g = linear(c.greenF());
    const double bl = linear(c.blueF());
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047);
    const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * bl);
    const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883);
    return std::array<double, 3>{116 * y - 16, 500 * (x - y), 200 * (y - z)};
  };
  const std::array<double, 3> p = lab(a);
  const std::array<double, 3> q = lab(b);
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

}  // namespace

class ChartLookTest : public QObject {
  Q_OBJECT

 private slots:
  void timeAxis_data();
  void timeAxis();
  void ticksLieWhereTheirLabelsSay();
  void spanText_data();
  void spanText();
  void caption_data();
  void caption();
  void pointText();
  void colours_data();
  void colours();
};

void ChartLookTest::timeAxis_data() {
  QTest::addColumn<TimeAxisView>("view");
  QTest::addColumn<qint64>("step");
  QTest::addColumn<QStringList>("labels");
  QTest::addColumn<QString>("title");

  QTest::newRow("seconds back from now")
      << View(TimeAxis::kSecondsBack, 10'000) << qint64{2000}
      << QStringList{"-10", "-8", "-6", "-4", "-2", "0"} << "Time (s, 0 = now)";
  TimeAxisView paused = View(TimeAxis::kSecondsBack, 10'000);
  paused.zero = 13'000;  // scrolled back 3 s from the moment of the pause
  paused.paused = true;
  QTest::newRow("seconds back from the pause, scrolled back")
      << paused << qint64{5000} << QStringList{"-10", "-5"} << "Time (s, 0 = when paused)";
  QTest::newRow("tenths back") << View(TimeAxis::kSecondsBack, 1000) << qint64{200}
                               << QStringList{"-1", "-0.8", "-0.6", "-0.4", "-0.2", "0"}
                               << "Time (s, 0 = now)";

  QTest::newRow("time of day, on whole steps")
      << View(TimeAxis::kTimeOfDay, 30'300, "2026-12-26T10:00:00.300Z") << qint64{10'000}
      << QStringList{"10:00:10", "10:00:20", "10:00:30"} << "Time of day";
  QTest::newRow("time of day in the local zone")
      << View(TimeAxis::kTimeOfDay, 20'000, "2026-12-26T10:00:00Z", 2 * 3600) << qint64{10'000}
      << QStringList{"12:00:00", "12:00:10", "12:00:20"} << "Time of day";
  // Ten-minute steps in a zone 5:45 off UTC: on the local clock's tens, not UTC's.
  QTest::newRow("time of day, ten minutes in a zone off the hour")
      << View(TimeAxis::kTimeOfDay, 1'800'000, "2026-12-26T10:00:00Z", 5 * 3600 + 45 * 60)
      << qint64{600'000} << QStringList{"15:50:00", "16:00:00", "16:10:00"} << "Time of day";
  QTest::newRow("time of day in tenths")
      << View(TimeAxis::kTimeOfDay, 1000) << qint64{500}
      << QStringList{"10:00:00.0", "10:00:00.5", "10:00:01.0"} << "Time of day";
  QTest::newRow("across midnight")
      << View(TimeAxis::kTimeOfDay, 40'000, "2026-12-25T23:59:40Z") << qint64{10'000}
      << QStringList{"23:59:40", "23:59:50", "00:00:00", "00:00:10", "00:00:20"}
      << "Time of day (2026-12-25 to 2026-12-26)";
  // Midnight where the operator is, an hour before UTC's.
  QTest::newRow("across the local midnight")
      << View(TimeAxis::kTimeOfDay, 40'000, "2026-12-25T22:59:40Z", 3600) << qint64{20'000}
      << QStringList{"23:59:40", "00:00:00", "00:00:20"}
      << "Time of day (2026-12-25 to 2026-12-26)";
  QTest::newRow("across UTC's midnight only")
      << View(TimeAxis::kTimeOfDay, 40'000, "2026-12-25T23:59:40Z", 3600) << qint64{20'000}
      << QStringList{"00:59:40", "01:00:00", "01:00:20"} << "Time of day";
}

void ChartLookTest::timeAxis() {
  QFETCH(TimeAxisView, view);
  QFETCH(qint64, step);
  QFETCH(QStringList, labels);
  QFETCH(QString, title);
  QCOMPARE(Labels(view, step), labels);
  QCOMPARE(window::TimeAxisTitle(view), title);
  // Every label fits in the room the chart spaces the ticks by.
  for (const QString& label : labels) {
    QVERIFY(label.size() <= window::WidestTimeLabel(view.axis, step).size());
  }
}

void ChartLookTest::ticksLieWhereTheirLabelsSay() {
  const TimeAxisView view =
      View(TimeAxis::kTimeOfDay, 60'000, "2026-12-26T10:00:07.250Z", 5 * 3600 + 45 * 60);
  const std::vector<window::TimeTick> ticks = window::TimeTicks(view, 15'000);
  QCOMPARE(ticks.size(), std::size_t{4});
  for (const window::TimeTick& tick : ticks) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(tick.at + view.wallOffset, view.zone);
    QCOMPARE(at.toString("HH:mm:ss"), tick.label);
    QCOMPARE(at.time().msec(), 0);
    QVERIFY(tick.at >= view.start && tick.at <= view.end);
  }
}

void ChartLookTest::spanText_data() {
  QTest::addColumn<qint64>("ms");
  QTest::addColumn<QString>("text");
  QTest::newRow("seconds") << qint64{10'000} << "10 s";
  QTest::newRow("part of a second") << qint64{1500} << "1.5 s";
  QTest::newRow("whole minutes") << qint64{600'000} << "10 min";
  QTest::newRow("minutes and seconds") << qint64{150'000} << "2 min 30 s";
}

void ChartLookTest::spanText() {
  QFETCH(qint64, ms);
  QFETCH(QString, text);
  QCOMPARE(window::SpanText(ms), text);
}

void ChartLookTest::caption_data() {
  QTest::addColumn<TimeAxisView>("view");
  QTest::addColumn<QStringList>("inputs");
  QTest::addColumn<bool>("angles");
  QTest::addColumn<QString>("caption");
  QTest::newRow("one day") << View(TimeAxis::kSecondsBack, 60'000, "2026-12-26T10:00:00Z", 3600)
                           << QStringList{"In1", "In3"} << false
                           << "2026-12-26, 11:00:00 to 11:01:00 (span 1 min): values of In1, In3";
  QTest::newRow("across midnight, with angles")
      << View(TimeAxis::kTimeOfDay, 600'000, "2026-12-25T23:55:00Z") << QStringList{"In8"} << true
      << "2026-12-25 23:55:00 to 2026-12-26 00:05:00 (span 10 min): values of In8, angles dashed";
  QTest::newRow("nothing shown") << View(TimeAxis::kSecondsBack, 10'000) << QStringList{} << false
                                 << "2026-12-26, 10:00:00 to 10:00:10 (span 10 s): values of no "
                                    "input shown";
}

void ChartLookTest::caption() {
  QFETCH(TimeAxisView, view);
  QFETCH(QStringList, inputs);
  QFETCH(bool, angles);
  QFETCH(QString, caption);
  QCOMPARE(window::PictureCaption(view, inputs, angles), caption);
}

void ChartLookTest::pointText() {
  TimeAxisView view = View(TimeAxis::kSecondsBack, 10'000);
  QCOMPARE(window::PointText(view, "In2", false, 512, 7'750), QString("In2 value 512 at -2.250 s"));
  view.axis = TimeAxis::kTimeOfDay;
  QCOMPARE(window::PointText(view, "In2", true, 7, 7'750), QString("In2 angle 7 at 10:00:07.750"));
}

void ChartLookTest::colours_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << Palette(Qt::white, Qt::black) << false;
  QTest::newRow("light grey") << Palette(QColor(0xf4, 0xf4, 0xf4), QColor(0x20, 0x20, 0x20))
                              << false;
  QTest::newRow("dark") << Palette(QColor(0x2a, 0x2a, 0x2a), QColor(0xee, 0xee, 0xee)) << true;
  QTest::newRow("near black") << Palette(QColor(0x12, 0x12, 0x12), Qt::white) << true;
}

void ChartLookTest::colours() {
  QFETCH(QPalette, palette);
  QFETCH(bool, dark);
  const window::ChartColours colours = window::ChartColoursFor(palette);
  QCOMPARE(colours.ground, palette.color(QPalette::Base));
  // The grid stands apart from the ground, but less than the text does.
  QVERIFY(window::ContrastRatio(colours.grid, colours.ground) > 1.1);
  QVERIFY(window::ContrastRatio(colours.grid, colours.ground) <
          window::ContrastRatio(palette.color(QPalette::Text), colours.ground) / 2);
  for (std::size_t i = 0; i < colours.inputs.size(); ++i) {
    const QColor& colour = colours.inputs[i];
    QVERIFY2(
        window::ContrastRatio(colour, colours.ground) >= 3.0,
        qPrintable(QString("In%1 %2 on %3").arg(i + 1).arg(colour.name(), colours.ground.name())));
    for (std::size_t j = 0; j < i; ++j) {
      QVERIFY2(DeltaE(colour, colours.inputs[j]) >= 10,
               qPrintable(QString("In%1 %2 beside In%3 %4")
                              .arg(i + 1)
                              .arg(colour.name())
                              .arg(j + 1)
                              .arg(colours.inputs[j].name())));
    }
  }
  // Okabe and Ito's blue and vermillion stand out on either ground as they are; their black only
  // on a light one.
  QCOMPARE(colours.inputs[1], QColor(0xd5, 0x5e, 0x00));
  QCOMPARE(colours.inputs[7] == QColor(Qt::black), !dark);
}

QTEST_MAIN(ChartLookTest)
#include "ChartLookTest.moc"
