// SPDX-License-Identifier: GPL-3.0-or-later
// The "Plot" page on the offscreen platform, its link on the fakes: frames go in through the fake
// port at times set on the fake clock, and the chart is read back as the lines it draws and as
// the pixels of its picture.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <array>
#include <memory>

#include "tests/support/FrameBuilder.h"
#include "tests/support/PaintSpy.h"
#include "tests/support/WindowOnFakes.h"
#include "window/Main.h"
#include "window/PlotPage.h"
#include "window/StripChart.h"

using window::StripChart;
using window::TForm1;

namespace {

framebuilder::Record Value(int v) {
  return {static_cast<std::uint8_t>(v >> 2), static_cast<std::uint8_t>((v & 3) << 6)};
}

// The window on fakes, shown, connected, on its Plot page.
struct OnPlotPage : support::WindowOnFakes {
  OnPlotPage() {
    form->resize(800, 600);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) {
      qFatal("the window was not shown");
    }
    Connect();
    form->PageControl1->setCurrentWidget(form->TabSheet3);
  }

  // A frame with these values on In1 and In2, `afterMs` after the one before.
  void Frame(int in1, int in2, std::uint32_t afterMs = 20) {
    std::array<framebuilder::Record, 8> records{};
    records[0] = Value(in1);
    records[1] = Value(in2);
    Feed(framebuilder::Frame(0x00, records), afterMs);
  }

  StripChart& Chart() { return *form->TabSheet3->chart; }
  QColor Colour(int input) { return Chart().Colours().inputs[static_cast<std::size_t>(input)]; }
  QSize Size() { return Chart().size(); }
  QRect Area() { return Chart().PlotArea(Size()); }
  std::vector<QPolygon> Line(int input) { return Chart().ValueLine(input, Size()); }
};

// The x of a time `msBeforeEnd` before the right edge, and the y of a value, read off the
// chart's axes as a person reads them: the plot area spans the view, and its value axis runs
// from 0 near its bottom to 1023 near its top.
int XBeforeEnd(const QRect& area, std::int64_t msBeforeEnd, std::int64_t spanMs) {
  return area.right() - static_cast<int>(msBeforeEnd * (area.width() - 1) / spanMs);
}
int YOf(const QRect& area, int value) {
  const int inset = StripChart::kAxisInset;
  return area.bottom() - inset - value * (area.height() - 1 - 2 * inset) / 1023;
}

// Whether the picture has a pixel of `colour` within 2 pixels of `at`.
bool ColourNear(const QImage& image, QPoint at, const QColor& colour) {
  for (int dx = -2; dx <= 2; ++dx) {
    for (int dy = -2; dy <= 2; ++dy) {
      const QPoint p = at + QPoint(dx, dy);
      if (image.rect().contains(p) && image.pixelColor(p) == colour) {
        return true;
      }
    }
  }
  return false;
}

// Answers the modal dialogs that come up next, one `answer` each, in turn.
void AnswerDialogs(std::vector<std::function<void(QWidget*)>> answers) {
  if (answers.empty()) {
    return;
  }
  QTimer::singleShot(10, [answers = std::move(answers)]() mutable {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog != nullptr) {
      answers.front()(dialog);
      answers.erase(answers.begin());
    }
    AnswerDialogs(std::move(answers));
  });
}

// The same polyline within a pixel: where a time falls between two pixels is a matter of rounding.
bool Near(const QPolygon& actual, const QPolygon& expected) {
  if (actual.size() != expected.size()) {
    return false;
  }
  for (qsizetype i = 0; i < actual.size(); ++i) {
    if ((actual[i] - expected[i]).manhattanLength() > 1) {
      return false;
    }
  }
  return true;
}

}  // namespace

class PlotPageTest : public QObject {
  Q_OBJECT

 private slots:
  void thirdPageAfterInOut();
  void stepLinesAfterKnownFrames();
  void pauseHoldsTheViewWhileFramesArrive();
  void pausedViewScrollsAndZoomsInsideTheHistory();
  void span_data();
  void span();
  void spanBoxTakesTheWheelOnlyWithTheFocus();
  void legendSwitchesAnInputOff();
  void anglesOnTheSecondAxis();
  void plotAreaFollowsTheFontAndTheAngleAxis();
  void linesEndWhenTheLinkDrops();
  void noDrawingWhileThePageIsHidden();
  void atMostAboutThirtyPaintsASecond();
  void aShorterSpanMovesAtItsOwnPaceAtOnce();
  void historyIsBounded();
  void timeOfDayFollowsTheWallClock();
  void savePicture_data();
  void savePicture();
  void savePictureFailureSaysWhy();
  void pictureSizeChoice_data();
  void pictureSizeChoice();
  void palette_data();
  void palette();
  void paintedAsRendered_data();
  void paintedAsRendered();
  void pausedPointerShowsTheReading();
  void screenReadersAndKeys();
  void recordingProgress_data();
  void recordingProgress();
};

void PlotPageTest::thirdPageAfterInOut() {
  OnPlotPage rig;
  TForm1& f = *rig.form;
  QCOMPARE(f.PageControl1->count(), 3);
  QCOMPARE(f.PageControl1->tabText(2), QString("Plot"));
  QCOMPARE(f.PageControl1->widget(2), static_cast<QWidget*>(f.TabSheet3));
  QCOMPARE(f.TabSheet3->btnRecord->text(), QString("Record…"));
  QCOMPARE(f.TabSheet3->btnStopRecord->text(), QString("Stop"));
  QVERIFY(!f.TabSheet3->btnStopRecord->isEnabled());
  QCOMPARE(f.TabSheet3->cbSpan->currentText(), QString("1 min"));

  OnPlotPage fresh;
  fresh.form->Button2Click();  // down again
  const support::WindowOnFakes untouched;
  QCOMPARE(untouched.form->PageControl1->currentWidget(), untouched.form->TabSheet2);
}

void PlotPageTest::stepLinesAfterKnownFrames() {
  OnPlotPage rig;
  rig.form->TabSheet3->cbSpan->setCurrentText("10 s");
  rig.Frame(100, 1023);
  rig.Frame(600, 1023, 4000);
  rig.clock.Advance(2000);  // the newest value runs on to now, at the right edge

  const QRect area = rig.Area();
  const std::vector<QPolygon> in1 = rig.Line(0);
  QCOMPARE(in1.size(), std::size_t{1});
  const QPolygon expected = {QPoint(XBeforeEnd(area, 6000, 10'000), YOf(area, 100)),
                             QPoint(XBeforeEnd(area, 2000, 10'000), YOf(area, 100)),
                             QPoint(XBeforeEnd(area, 2000, 10'000), YOf(area, 600)),
                             QPoint(area.right(), YOf(area, 600))};
  QVERIFY2(Near(in1.front(), expected), qPrintable(QString("drawn %1 points, first at %2,%3")
                                                       .arg(in1.front().size())
                                                       .arg(in1.front().first().x())
                                                       .arg(in1.front().first().y())));
  // In2 stays at full scale, along the top of the plot; In3..In8 at 0, along the bottom.
  QCOMPARE(rig.Line(1).front().first().y(), YOf(area, 1023));
  QCOMPARE(rig.Line(1).front().last(), QPoint(area.right(), YOf(area, 1023)));
  QCOMPARE(rig.Line(7).front().last(), QPoint(area.right(), YOf(area, 0)));

  // And that is what the picture shows, in In1's colour.
  const QImage picture = rig.Chart().grab().toImage();
  QVERIFY(ColourNear(picture, {XBeforeEnd(area, 4000, 10'000), YOf(area, 100)}, rig.Colour(0)));
  QVERIFY(ColourNear(picture, {XBeforeEnd(area, 1000, 10'000), YOf(area, 600)}, rig.Colour(0)));
  QVERIFY(!ColourNear(picture, {XBeforeEnd(area, 4000, 10'000), YOf(area, 600)}, rig.Colour(0)));
  QVERIFY(ColourNear(picture, {XBeforeEnd(area, 4000, 10'000), YOf(area, 1023)}, rig.Colour(1)));
}

void PlotPageTest::pauseHoldsTheViewWhileFramesArrive() {
  OnPlotPage rig;
  rig.Frame(100, 200);
  rig.Frame(300, 400, 1000);
  QTest::mouseClick(rig.form->TabSheet3->btnPause, Qt::LeftButton);
  QVERIFY(rig.Chart().Paused());
  const std::int64_t end = rig.Chart().ViewEnd();
  const std::vector<QPolygon> before = rig.Line(0);
  const std::size_t samples = rig.Chart().SampleCount();

  for (int i = 0; i < 50; ++i) {
    rig.Frame(900 - i, 10 + i, 100);
  }
  QCOMPARE(rig.Chart().ViewEnd(), end);
  QCOMPARE(rig.Line(0), before);
  QCOMPARE(rig.Chart().SampleCount(), samples + 50);

  // Let go, and the view follows the newest value again.
  QTest::mouseClick(rig.form->TabSheet3->btnPause, Qt::LeftButton);
  QVERIFY(!rig.Chart().Paused());
  QCOMPARE(rig.Chart().ViewEnd(), end + 5000);
  QCOMPARE(rig.Line(0).front().last().y(), YOf(rig.Area(), 851));
}

void PlotPageTest::pausedViewScrollsAndZoomsInsideTheHistory() {
  OnPlotPage rig;
  for (int i = 0; i < 100; ++i) {
    rig.Frame(i * 10, 0, 1000);  // 100 s of history, one frame a second
  }
  const std::int64_t newest = rig.Chart().ViewEnd();
  QTest::mouseClick(rig.form->TabSheet3->btnPause, Qt::LeftButton);
  StripChart& chart = rig.Chart();

  // Back by dragging: the view moves left by the time the pointer moved over.
  const QRect area = rig.Area();
  const QPoint from = area.center();
  QTest::mousePress(&chart, Qt::LeftButton, {}, from);
  QTest::mouseMove(&chart, from + QPoint(area.width() / 4, 0));
  QTest::mouseRelease(&chart, Qt::LeftButton, {}, from + QPoint(area.width() / 4, 0));
  QVERIFY(qAbs(chart.ViewEnd() - (newest - 15'000)) <= 200);

  // Not before the oldest sample, not after the moment of the pause.
  chart.ScrollBy(-1'000'000);
  QCOMPARE(chart.ViewEnd() - chart.ViewSpan(), newest - 99'000);
  chart.ScrollBy(1'000'000);
  QCOMPARE(chart.ViewEnd(), newest);

  // The wheel zooms in around the time under the pointer.
  const QPointF at(area.left() + area.width() / 2.0, area.center().y());
  const std::int64_t underPointer = chart.ViewEnd() - chart.ViewSpan() / 2;
  QWheelEvent wheel(at, chart.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &wheel);
  QCOMPARE(chart.ViewSpan(), std::int64_t{48'000});
  QVERIFY(qAbs(chart.ViewEnd() - chart.ViewSpan() / 2 - underPointer) <= 200);
  // Zoomed in, the arrow keys scroll a tenth of the view.
  const std::int64_t zoomedEnd = chart.ViewEnd();
  QTest::keyClick(&chart, Qt::Key_Left);
  QCOMPARE(chart.ViewEnd(), zoomedEnd - 4'800);
}

void PlotPageTest::span_data() {
  QTest::addColumn<QString>("choice");
  QTest::addColumn<qint64>("spanMs");
  QTest::addColumn<bool>("oldValueInView");  // the value of 32 s ago
  QTest::newRow("10 s") << "10 s" << qint64{10'000} << false;
  QTest::newRow("1 min") << "1 min" << qint64{60'000} << true;
  QTest::newRow("10 min") << "10 min" << qint64{600'000} << true;
}

void PlotPageTest::span() {
  QFETCH(QString, choice);
  QFETCH(qint64, spanMs);
  QFETCH(bool, oldValueInView);
  OnPlotPage rig;
  rig.Frame(700, 0);
  rig.Frame(300, 0, 1000);
  rig.Frame(200, 0, 29'000);
  rig.clock.Advance(2000);
  rig.form->TabSheet3->cbSpan->setCurrentText(choice);
  QCOMPARE(rig.Chart().ViewSpan(), spanMs);

  const QRect area = rig.Area();
  const QPolygon in1 = rig.Line(0).front();
  QCOMPARE(in1.last(), QPoint(area.right(), YOf(area, 200)));
  const bool shows700 =
      std::any_of(in1.begin(), in1.end(), [&](QPoint p) { return p.y() == YOf(area, 700); });
  QCOMPARE(shows700, oldValueInView);
  if (oldValueInView) {
    QVERIFY(qAbs(in1.first().x() - XBeforeEnd(area, 32'000, spanMs)) <= 1);
  } else {
    // 300 held from before the view into its left edge.
    QCOMPARE(in1.first(), QPoint(area.left(), YOf(area, 300)));
  }
}

void PlotPageTest::spanBoxTakesTheWheelOnlyWithTheFocus() {
  OnPlotPage rig;
  QComboBox* box = rig.form->TabSheet3->cbSpan;
  const auto turn = [box] {
    const QPointF at = box->rect().center();
    QWheelEvent wheel(at, box->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
  };
  rig.Chart().setFocus();
  turn();
  QCOMPARE(box->currentText(), QString("1 min"));
  QCOMPARE(rig.Chart().Span(), std::int64_t{60'000});
  box->setFocus();
  turn();
  QCOMPARE(box->currentText(), QString("10 min"));
  QCOMPARE(rig.Chart().Span(), std::int64_t{600'000});
}

void PlotPageTest::legendSwitchesAnInputOff() {
  OnPlotPage rig;
  rig.Frame(100, 500);
  rig.Frame(900, 500, 1000);
  rig.clock.Advance(3000);
  StripChart& chart = rig.Chart();
  const QRect entry = chart.LegendEntry(0, rig.Size());
  const QPoint onLine(rig.Area().right() - 5, YOf(rig.Area(), 900));
  QVERIFY(ColourNear(chart.grab().toImage(), onLine, rig.Colour(0)));

  QTest::mouseClick(&chart, Qt::LeftButton, {}, entry.center());
  QVERIFY(!chart.InputShown(0));
  QVERIFY(rig.Line(0).empty());
  QVERIFY(!rig.Line(1).empty());
  QVERIFY(!ColourNear(chart.grab().toImage(), onLine, rig.Colour(0)));

  QTest::mouseClick(&chart, Qt::LeftButton, {}, entry.center());
  QVERIFY(chart.InputShown(0));
  QVERIFY(ColourNear(chart.grab().toImage(), onLine, rig.Colour(0)));
}

void PlotPageTest::anglesOnTheSecondAxis() {
  OnPlotPage rig;
  std::array<framebuilder::Record, 8> records{};
  records[0] = {0x00, 0x07};  // three steps up
  rig.Feed(framebuilder::Frame(0x00, records));
  QVERIFY(rig.Chart().AngleLine(0, rig.Size()).empty());
  rig.form->TabSheet3->cbAngles->setChecked(true);
  const QRect area = rig.Chart().PlotArea(rig.Size());  // narrower: the angle axis takes room
  const std::vector<QPolygon> angle = rig.Chart().AngleLine(0, rig.Size());
  QCOMPARE(angle.size(), std::size_t{1});
  const int inset = StripChart::kAxisInset;
  QCOMPARE(angle.front().last(),
           QPoint(area.right(), area.bottom() - inset - 3 * (area.height() - 1 - 2 * inset) / 15));
}

void PlotPageTest::plotAreaFollowsTheFontAndTheAngleAxis() {
  OnPlotPage rig;
  rig.Frame(400, 0);
  const QRect plain = rig.Area();
  rig.form->TabSheet3->cbAngles->setChecked(true);
  const QRect withAngles = rig.Area();
  QVERIFY(withAngles.right() < plain.right());
  QCOMPARE(withAngles.left(), plain.left());

  QFont large = rig.Chart().font();
  large.setPointSizeF(large.pointSizeF() * 2);
  rig.Chart().setFont(large);
  const QRect larger = rig.Area();
  QVERIFY(larger.left() > withAngles.left());
  QVERIFY(larger.top() > withAngles.top());
  QVERIFY(larger.right() < withAngles.right());
  // The lines are drawn in the area as it now is.
  QCOMPARE(rig.Line(0).front().last().x(), larger.right());

  rig.form->TabSheet3->cbAngles->setChecked(false);
  QVERIFY(rig.Area().right() > larger.right());
  QCOMPARE(rig.Area().left(), larger.left());
}

void PlotPageTest::linesEndWhenTheLinkDrops() {
  OnPlotPage rig;
  rig.Frame(400, 0);
  rig.Frame(500, 0, 1000);
  rig.clock.Advance(1000);
  rig.form->Button2Click();  // Disconnect
  const std::int64_t end = rig.Chart().ViewEnd();
  rig.clock.Advance(5000);
  QCOMPARE(rig.Chart().ViewEnd(), end);  // the chart stands where the lines ended

  rig.Connect();
  rig.Frame(800, 0, 1000);
  rig.clock.Advance(500);
  const std::vector<QPolygon> in1 = rig.Line(0);
  QCOMPARE(in1.size(), std::size_t{2});
  const QRect area = rig.Area();
  // The first stretch ends where the link dropped, with the value it had then.
  QCOMPARE(in1[0].last().y(), YOf(area, 500));
  QVERIFY(in1[0].last().x() < in1[1].first().x());
  QCOMPARE(in1[1].last(), QPoint(area.right(), YOf(area, 800)));
}

void PlotPageTest::noDrawingWhileThePageIsHidden() {
  OnPlotPage rig;
  rig.form->PageControl1->setCurrentWidget(rig.form->TabSheet2);
  QTest::qWait(50);
  support::PaintSpy counter(&rig.Chart());
  for (int i = 0; i < 25; ++i) {
    rig.Frame(i * 40, 1023 - i * 40);
    QTest::qWait(4);
  }
  QTest::qWait(3 * StripChart::kPaintIntervalMs);
  QCOMPARE(counter.paints, 0);

  rig.form->PageControl1->setCurrentWidget(rig.form->TabSheet3);
  QTRY_VERIFY(counter.paints > 0);
  // What came while hidden is drawn.
  QCOMPARE(rig.Line(0).front().last().y(), YOf(rig.Area(), 960));
}

void PlotPageTest::atMostAboutThirtyPaintsASecond() {
  OnPlotPage rig;
  QTest::qWait(50);
  support::PaintSpy counter(&rig.Chart());
  // Frames far faster than the line's 50 a second, for half a second.
  QElapsedTimer elapsed;
  elapsed.start();
  int frames = 0;
  while (elapsed.elapsed() < 500) {
    rig.Frame(frames % 1024, 0, 2);
    ++frames;
    QTest::qWait(2);
  }
  const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
  QVERIFY2(counter.paints > 0, "the chart never painted while shown");
  QVERIFY2(
      counter.paints <= 1000.0 / StripChart::kPaintIntervalMs * seconds + 2,
      qPrintable(
          QString("%1 paints for %2 frames in %3 s").arg(counter.paints).arg(frames).arg(seconds)));
}

// At ten minutes a pixel is most of a second, and the chart's tick waits that long; a switch to
// ten seconds, where a pixel is a few frames, must not wait out the long tick.
void PlotPageTest::aShorterSpanMovesAtItsOwnPaceAtOnce() {
  OnPlotPage rig;
  rig.form->TabSheet3->cbSpan->setCurrentText("10 min");
  for (int i = 0; i < 10; ++i) {
    rig.Frame(i * 40, 0);
    QTest::qWait(20);
  }
  rig.form->TabSheet3->cbSpan->setCurrentText("10 s");
  QCoreApplication::processEvents();
  support::PaintSpy counter(&rig.Chart());
  for (int i = 0; i < 10; ++i) {
    rig.Frame(i * 40, 0);
    QTest::qWait(20);
  }
  QVERIFY2(counter.paints >= 2, qPrintable(QString("%1 paints in 200 ms").arg(counter.paints)));
}

void PlotPageTest::historyIsBounded() {
  std::uint32_t now = 0;
  StripChart chart([&now] { return now; }, [] { return std::int64_t{0}; });
  const std::array<int, 8> angles{};
  for (std::size_t i = 0; i < StripChart::kHistory + 500; ++i) {
    now += 20;
    chart.Add({static_cast<int>(i % 1024)}, angles);
  }
  QCOMPARE(chart.SampleCount(), StripChart::kHistory);
  // Ten minutes at 50.5 frames a second fit, and at this faster rate the oldest kept is the
  // last kHistory: the view's left part is simply empty.
  QVERIFY(StripChart::kHistory >= 600 * 50.5);
}

// The right edge reads the wall clock's time whether or not a reading came yet, and the ticks of
// the link's counter keep it there between readings.
void PlotPageTest::timeOfDayFollowsTheWallClock() {
  std::uint32_t tick = 0xFFFF'F000;  // near the counter's wrap
  std::int64_t wall =
      QDateTime::fromString("2026-12-26T10:00:00Z", Qt::ISODate).toMSecsSinceEpoch();
  StripChart chart([&tick] { return tick; }, [&wall] { return wall; });
  chart.resize(600, 300);
  chart.SetTimeAxis(window::TimeAxis::kTimeOfDay);
  const auto rightEdge = [&] {
    const window::TimeAxisView view = chart.AxisView(chart.size());
    return view.end + view.wallOffset;
  };
  QCOMPARE(rightEdge(), wall);
  QVERIFY(chart.Caption(chart.size()).startsWith("2026-12-26"));

  tick += 1000;
  wall += 1000;
  chart.Add({100}, {});
  tick += 7000;  // no wall clock reading since the frame
  QCOMPARE(rightEdge(), wall + 7000);
  wall += 7000;
  chart.Add({200}, {});
  QCOMPARE(rightEdge(), wall);
}

void PlotPageTest::savePicture_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("PNG") << "plot.png";
  QTest::newRow("SVG") << "plot.svg";
  QTest::newRow("SVG, upper case") << "PLOT.SVG";
}

void PlotPageTest::savePicture() {
  QFETCH(QString, name);
  OnPlotPage rig;
  rig.Frame(100, 900);
  rig.Frame(800, 300, 2000);
  rig.clock.Advance(3000);
  QTemporaryDir folder;
  const QString path = folder.filePath(name);
  {
    QFile old(path);  // an older picture is replaced whole
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  QVERIFY(rig.form->TabSheet3->SavePicture(path));
  QVERIFY(rig.messages.texts.isEmpty());
  QFile saved(path);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  // Above the chart, the caption says what the picture shows; the file says it too.
  const QString caption = rig.Chart().Caption(rig.Size());
  QVERIFY2(caption.contains("In1, In2, In3, In4, In5, In6, In7, In8"), qPrintable(caption));
  if (name.endsWith(".png")) {
    QImage image;
    QVERIFY(image.loadFromData(bytes, "PNG"));
    QCOMPARE(image.width(), 2 * rig.Size().width());
    const int captionHeight = image.height() / 2 - rig.Size().height();
    QVERIFY2(captionHeight >= QFontMetrics(rig.Chart().font()).height(),
             qPrintable(QString("%1 pixels for the caption").arg(captionHeight)));
    QCOMPARE(image.text("Description"), caption);
    const QRect area = rig.Area();
    QVERIFY(ColourNear(image, (QPoint(area.right() - 3, YOf(area, 800) + captionHeight)) * 2,
                       rig.Colour(0)));
  } else {
    QSvgRenderer svg(bytes);
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBox().width(), rig.Size().width());
    QVERIFY(svg.viewBox().height() > rig.Size().height());
    QVERIFY(bytes.contains("In8"));
    QVERIFY(bytes.contains("Time (s, 0 = now)"));
    QVERIFY(bytes.contains("<title>Vantorel: the inputs over time</title>"));
    QVERIFY(bytes.contains("<desc>" + caption.toUtf8() + "</desc>"));
    // Drawn, not only named: the caption's text is in the drawing after its description.
    QVERIFY(bytes.lastIndexOf("(span 1 min)") > bytes.indexOf("</desc>"));
  }
  QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{name});  // no temporary left
}

void PlotPageTest::savePictureFailureSaysWhy() {
  OnPlotPage rig;
  QTemporaryDir folder;
  const QString path = folder.filePath("gone/plot.png");
  QVERIFY(!rig.form->TabSheet3->SavePicture(path));
  QCOMPARE(rig.messages.texts, QStringList{"Could not save the picture to " + path});
  QCOMPARE(rig.messages.reasons.size(), 1);
  QVERIFY2(!rig.messages.reasons[0].isEmpty(), "no reason given");
  QVERIFY(!QFile::exists(path));
}

// Save picture… asks for a file, then for a PNG image's size, twice the screen's unless another
// is picked; a cancel there writes nothing.
void PlotPageTest::pictureSizeChoice_data() {
  QTest::addColumn<int>("pick");  // the size's place in the list; -1 cancels
  QTest::addColumn<int>("scale");
  QTest::newRow("as offered") << -2 << 2;
  QTest::newRow("the screen's size") << 0 << 1;
  QTest::newRow("four times") << 3 << 4;
  QTest::newRow("cancelled") << -1 << 0;
}

void PlotPageTest::pictureSizeChoice() {
  QFETCH(int, pick);
  QFETCH(int, scale);
  OnPlotPage rig;
  rig.Frame(100, 900);
  QTemporaryDir folder;
  const QString path = folder.filePath("plot.png");
  AnswerDialogs({[&](QWidget* dialog) {
                   auto* files = qobject_cast<QFileDialog*>(dialog);
                   QVERIFY(files);
                   files->selectFile(path);
                   static_cast<QDialog*>(files)->accept();  // public there
                 },
                 [&](QWidget* dialog) {
                   auto* sizes = qobject_cast<QInputDialog*>(dialog);
                   QVERIFY(sizes);
                   QVERIFY(sizes->comboBoxItems().value(1).startsWith(
                       QString::number(2 * rig.Size().width()) + " × "));
                   if (pick == -1) {
                     sizes->reject();
                     return;
                   }
                   if (pick >= 0) {
                     sizes->setTextValue(sizes->comboBoxItems().value(pick));
                   }
                   sizes->accept();
                 }});
  QTest::mouseClick(rig.form->TabSheet3->btnSavePicture, Qt::LeftButton);
  if (scale == 0) {
    QVERIFY(!QFile::exists(path));
    return;
  }
  QImage image;
  QVERIFY(image.load(path, "PNG"));
  QCOMPARE(image.width(), scale * rig.Size().width());
}

void PlotPageTest::palette_data() {
  QTest::addColumn<QColor>("base");
  QTest::addColumn<QColor>("text");
  QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
  QTest::newRow("dark") << QColor(0x2a, 0x2a, 0x2a) << QColor(0xee, 0xee, 0xee);
}

void PlotPageTest::palette() {
  QFETCH(QColor, base);
  QFETCH(QColor, text);
  OnPlotPage rig;
  QPalette palette = rig.form->palette();
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, text);
  rig.form->setPalette(palette);
  rig.Frame(500, 500);
  rig.clock.Advance(2000);

  // Most of the plot is its ground, the palette's base; In8's line along the bottom shows in
  // the colour the palette gives it, which stands out from the ground.
  const QImage picture = rig.Chart().grab().toImage();
  const QRect area = rig.Area();
  int ground = 0;
  for (int x = area.left(); x <= area.right(); x += 7) {
    for (int y = area.top(); y <= area.bottom(); y += 7) {
      ground += picture.pixelColor(x, y) == base ? 1 : 0;
    }
  }
  const int sampled = ((area.width() + 6) / 7) * ((area.height() + 6) / 7);
  QVERIFY2(ground > sampled * 9 / 10, qPrintable(QString("%1 of %2").arg(ground).arg(sampled)));
  const QColor in8 = rig.Colour(7);
  QVERIFY(ColourNear(picture, {area.right() - 5, YOf(area, 0)}, in8));
  QVERIFY(window::ContrastRatio(in8, base) >= 3.0);
}

// The chart on the screen keeps what stands still from one paint to the next: what it shows is
// still what it draws afresh, after the time axis changed and after time went on.
void PlotPageTest::paintedAsRendered_data() {
  QTest::addColumn<QString>("axis");
  QTest::newRow("seconds back") << "Seconds back";
  QTest::newRow("time of day") << "Time of day";
}

void PlotPageTest::paintedAsRendered() {
  QFETCH(QString, axis);
  OnPlotPage rig;
  rig.Frame(500, 500);
  StripChart& chart = rig.Chart();
  chart.grab();  // what stands still is kept from here
  rig.form->TabSheet3->cbTimeAxis->setCurrentText(axis);
  QTest::qWait(1100);  // the time of day moves on by a second
  rig.Frame(600, 400);
  const auto rendered = [&] {
    QImage image(chart.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    chart.Render(painter, chart.size());
    return image;
  };
  const QImage expected = rendered();
  QCOMPARE(chart.grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
  QCOMPARE(window::TimeAxisTitle(chart.AxisView(chart.size())).startsWith("Time of day"),
           axis == "Time of day");
}

void PlotPageTest::pausedPointerShowsTheReading() {
  OnPlotPage rig;
  rig.form->TabSheet3->cbSpan->setCurrentText("10 s");
  rig.Frame(100, 1023);
  rig.Frame(600, 1023, 4000);
  const std::int64_t read600 = rig.Chart().Latest(0)->at;
  rig.clock.Advance(2000);
  StripChart& chart = rig.Chart();
  const QRect area = rig.Area();
  const QPoint onIn1(XBeforeEnd(area, 1000, 10'000), YOf(area, 600) + 3);

  // Following, the pointer shows nothing.
  QTest::mouseMove(&chart, onIn1);
  QVERIFY(QToolTip::text().isEmpty());

  QTest::mouseClick(rig.form->TabSheet3->btnPause, Qt::LeftButton);
  const std::optional<StripChart::Pointed> in1 = chart.PointAt(onIn1, rig.Size());
  QVERIFY(in1);
  QCOMPARE(in1->input, 0);
  QVERIFY(!in1->angle);
  QCOMPARE(in1->held.value, 600);
  QCOMPARE(in1->held.at, read600);
  // Before the step, In1 still read 100; near the top, In2 reads 1023.
  QCOMPARE(chart.PointAt({XBeforeEnd(area, 3000, 10'000), YOf(area, 150)}, rig.Size())->held.value,
           100);
  QCOMPARE(chart.PointAt({onIn1.x(), YOf(area, 1000)}, rig.Size())->input, 1);
  QVERIFY(!chart.PointAt(area.topLeft() - QPoint(3, 3), rig.Size()));

  QTest::mouseMove(&chart, onIn1 + QPoint(1, 0));
  // Read 2 s before the right edge, where the view was paused.
  QTRY_COMPARE(QToolTip::text(), QString("In1 value 600 at -2.000 s"));
  QTest::mouseClick(rig.form->TabSheet3->btnPause, Qt::LeftButton);
  QTRY_VERIFY(QToolTip::text().isEmpty());
}

void PlotPageTest::screenReadersAndKeys() {
  OnPlotPage rig;
  rig.form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
  std::array<framebuilder::Record, 8> records{};
  records[2] = Value(512);
  rig.Feed(framebuilder::Frame(0x00, records), 20);
  StripChart& chart = rig.Chart();

  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&chart);
  QVERIFY(tree);
  QCOMPARE(tree->role(), QAccessible::Chart);
  QCOMPARE(tree->text(QAccessible::Name), QString("Inputs over time"));
  QCOMPARE(tree->childCount(), 8);
  QAccessibleInterface* in3 = tree->child(2);
  QCOMPARE(in3->text(QAccessible::Name), QString("In3"));
  QCOMPARE(in3->text(QAccessible::Value), QString("512"));
  QCOMPARE(in3->role(), QAccessible::CheckBox);
  QVERIFY(in3->state().checked);
  QCOMPARE(tree->indexOfChild(in3), 2);
  QCOMPARE(in3->parent(), tree);
  QVERIFY(tree->child(8) == nullptr);
  rig.form->TabSheet3->cbAngles->setChecked(true);
  QCOMPARE(in3->text(QAccessible::Value), QString("512, angle 0"));

  // Switched by its action, as by a click on the legend.
  in3->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QVERIFY(!chart.InputShown(2));
  QVERIFY(!in3->state().checked);
  QCOMPARE(in3->text(QAccessible::Description), QString("hidden"));

  // With the focus, the keys pick a legend entry, which has the focus for a screen reader and a
  // mark on the screen, and Space switches it.
  const auto marked = [&](int entry) {
    const QImage picture = chart.grab().toImage();
    const QRect around = chart.LegendEntry(entry, rig.Size()).adjusted(-2, 0, 2, 0);
    return picture.pixelColor(around.topLeft()) == chart.palette().color(QPalette::Highlight);
  };
  QVERIFY(!marked(0));
  chart.setFocus(Qt::TabFocusReason);
  QVERIFY(chart.hasFocus());
  QCOMPARE(tree->focusChild(), tree->child(0));
  QVERIFY(marked(0));
  QTest::keyClick(&chart, Qt::Key_Right);
  QTest::keyClick(&chart, Qt::Key_Right);
  QCOMPARE(tree->focusChild(), in3);
  QVERIFY(in3->state().focused);
  QVERIFY(marked(2) && !marked(0));
  QTest::keyClick(&chart, Qt::Key_Space);
  QVERIFY(chart.InputShown(2));
  // Paused, Left and Right scroll the view; Up and Down still pick.
  QTest::mouseClick(rig.form->TabSheet3->btnPause, Qt::LeftButton);
  chart.setFocus();
  QTest::keyClick(&chart, Qt::Key_Right);
  QCOMPARE(chart.PickedEntry(), 2);
  QTest::keyClick(&chart, Qt::Key_Down);
  QTest::keyClick(&chart, Qt::Key_Space);
  QVERIFY(!chart.InputShown(3));
  // Past either end, the pick stays on the end.
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(&chart, Qt::Key_Up);
  }
  QCOMPARE(chart.PickedEntry(), 0);
  chart.clearFocus();
  QVERIFY(!marked(0));
  QVERIFY(tree->focusChild() == nullptr);
}

QTEST_MAIN(PlotPageTest)
void PlotPageTest::recordingProgress_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<qint64>("rows");
  QTest::addColumn<qint64>("ms");
  QTest::addColumn<qint64>("bytes");
  QTest::addColumn<QString>("says");
  QTest::newRow("just started") << "/home/op/run.csv" << qint64{0} << qint64{400} << qint64{0}
                                << "run.csv: 0 rows, 0:00, 0 bytes";
  QTest::newRow("one row") << "run.csv" << qint64{1} << qint64{1999} << qint64{999}
                           << "run.csv: 1 row, 0:01, 999 bytes";
  QTest::newRow("minutes") << "/tmp/a b.csv" << qint64{1234} << qint64{65'000} << qint64{156'000}
                           << "a b.csv: 1,234 rows, 1:05, 156.0 kB";
  QTest::newRow("past an hour") << "/tmp/long.csv" << qint64{3'600'000} << qint64{3'725'000}
                                << qint64{1'250'000'000}
                                << "long.csv: 3,600,000 rows, 1:02:05, 1.3 GB";
}

void PlotPageTest::recordingProgress() {
  QFETCH(QString, path);
  QFETCH(qint64, rows);
  QFETCH(qint64, ms);
  QFETCH(qint64, bytes);
  const QLocale was;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QString said =
      window::PlotPage::RecordingProgress(path, rows, std::chrono::milliseconds(ms), bytes);
  QLocale::setDefault(was);
  QTEST(said, "says");
}

#include "PlotPageTest.moc"
