// SPDX-License-Identifier: GPL-3.0-or-later
// The Plot page's cost, and the three ways of drawing it side by side: the program's own strip
// chart on QPainter, QCustomPlot and Qt Charts (targets: with the Plot page shown and all eight
// lines drawn, the program's CPU at most 1.5 times its CPU with the In/Out page shown, and the
// latency of the In/Out page's value, box's write to edIn1, within 5 ms at the 99th percentile).
//
// The window is shown at 800 x 600 on the real serial layer and Qt timers. Each of the other two
// charts takes the page's chart's place in turn: it is fed every accepted frame (in every turn,
// so that each holds the same minute of history) and redrawn by the page's own rule: only while
// it is shown, on a 34 ms timer, once the view has moved by a pixel. The span is the page's first,
// one minute; every chart draws its lines as steps, as the inputs hold between frames, with
// one-pixel pens and without antialiasing, as the page's own chart does (wider pens cost every one
// of them many times more).
//
// CPU: vantorel-boxsim in a process of its own and a feeder that changes the eight inputs in
// turn every 5 ms, so that every frame is new and every line moves. After one span so that every
// chart holds a full minute, the four turns (In/Out, own chart, QCustomPlot, Qt Charts) run in
// rounds, each for the same span, and the figure is this process's CPU time (RUSAGE_SELF), also
// as a ratio to the In/Out turn of the same round.
//
// Latency: the simulated box on a thread of this process, each frame a new value on every input
// (In1 one up for the pairing, the others triangle waves of their own speed); for each turn, the
// time from the box writing a frame's last byte to edIn1 showing its value (as latency_bench),
// which the Plot page's drawing delays when it holds the thread.
//
//   plot_bench [seconds [rounds [frames]]]   (defaults 10, 3 and 1000; QT_QPA_PLATFORM, offscreen
//                                             when unset: run it under Xvfb with xcb to count
//                                             the real painting)

#include <qcustomplot.h>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/RealSeams.h"
#include "sim/Box.h"
#include "tests/support/Shown.h"
#include "window/Main.h"
#include "window/PlotPage.h"

namespace {

using bench::Clock;
using namespace std::chrono_literals;

constexpr int kInputs = 8;
constexpr double kSpanSeconds = 60;
constexpr auto kSettle = 1s;
constexpr double kCpuTarget = 1.5;
constexpr double kLatencyTarget = 5;
const std::array<QColor, kInputs> kColours = {Qt::blue,     Qt::red,        Qt::darkGreen,
                                              Qt::magenta,  Qt::darkYellow, Qt::darkCyan,
                                              Qt::darkGray, Qt::darkMagenta};

using Values = std::array<int, kInputs>;

double Seconds(Clock::time_point t, Clock::time_point zero) {
  return std::chrono::duration<double>(t - zero).count();
}

// A chart that stands in for the page's own.
class Candidate {
 public:
  virtual ~Candidate() = default;
  virtual QWidget* Widget() = 0;
  virtual void Add(double at, const Values& values) = 0;
  virtual void Redraw(double now) = 0;
};

class CustomPlotChart : public Candidate {
 public:
  CustomPlotChart() {
    for (int i = 0; i < kInputs; ++i) {
      QCPGraph* graph = plot_.addGraph();
      graph->setPen(QPen(kColours[static_cast<std::size_t>(i)], 1));
      graph->setAntialiased(false);
      graph->setLineStyle(QCPGraph::lsStepLeft);
      graph->setName(QString("In%1").arg(i + 1));
    }
    plot_.legend->setVisible(true);
    plot_.yAxis->setRange(0, 1023);
    plot_.yAxis->setLabel("Value (0..1023)");
    plot_.xAxis->setLabel("Time (s)");
  }
  QWidget* Widget() override { return &plot_; }
  void Add(double at, const Values& values) override {
    for (int i = 0; i < kInputs; ++i) {
      plot_.graph(i)->addData(at, values[static_cast<std::size_t>(i)]);
    }
  }
  void Redraw(double now) override {
    for (int i = 0; i < kInputs; ++i) {
      plot_.graph(i)->data()->removeBefore(now - kSpanSeconds - 1);
    }
    plot_.xAxis->setRange(now - kSpanSeconds, now);
    plot_.replot(QCustomPlot::rpQueuedReplot);
  }

 private:
  QCustomPlot plot_;
};

class QtChartsChart : public Candidate {
 public:
  QtChartsChart() {
    auto* chart = new QChart;
    x_ = new QValueAxis;
    x_->setTitleText("Time (s)");
    auto* y = new QValueAxis;
    y->setRange(0, 1023);
    y->setTitleText("Value (0..1023)");
    chart->addAxis(x_, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (int i = 0; i < kInputs; ++i) {
      auto* series = new QLineSeries;
      series->setName(QString("In%1").arg(i + 1));
      series->setPen(QPen(kColours[static_cast<std::size_t>(i)], 1));
      chart->addSeries(series);
      series->attachAxis(x_);
      series->attachAxis(y);
      series_[static_cast<std::size_t>(i)] = series;
    }
    view_.setChart(chart);
    view_.setRenderHint(QPainter::Antialiasing, false);
  }
  QWidget* Widget() override { return &view_; }
  void Add(double at, const Values& values) override {
    history_.push_back({at, values});
    while (!history_.empty() && history_.front().at < at - kSpanSeconds - 1) {
      history_.pop_front();
    }
  }
  // Qt Charts draws straight lines from point to point: each step is two points.
  void Redraw(double now) override {
    for (std::size_t i = 0; i < kInputs; ++i) {
      QList<QPointF> points;
      points.reserve(static_cast<qsizetype>(2 * history_.size() + 1));
      for (std::size_t k = 0; k < history_.size(); ++k) {
        if (k > 0) {
          points.append({history_[k].at, static_cast<double>(history_[k - 1].values[i])});
        }
        points.append({history_[k].at, static_cast<double>(history_[k].values[i])});
      }
      if (!history_.empty()) {
        points.append({now, static_cast<double>(history_.back().values[i])});
      }
      series_[i]->replace(points);
    }
    x_->setRange(now - kSpanSeconds, now);
  }

 private:
  struct Entry {
    double at;
    Values values;
  };
  QChartView view_;
  QValueAxis* x_ = nullptr;
  std::array<QLineSeries*, kInputs> series_{};
  std::deque<Entry> history_;
};

// Counts the paints of the chart that is shown.
class PaintCounter : public QObject {
 public:
  long long paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return false;
  }
};

struct Turn {
  const char* name;
  Candidate* candidate;  // null: the page's own chart, or the In/Out page
  bool plot;
};

void RunEventLoop(std::chrono::milliseconds span) {
  // Not quit(): since Qt 6 it also closes the windows.
  QTimer::singleShot(span, qApp, [] { QCoreApplication::exit(0); });
  QApplication::exec();
}

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Mean() const {
    double sum = 0;
    for (const double v : values)
      sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
  }
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Max() const { return *std::max_element(values.begin(), values.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], bench::kFeedFlag) == 0) {
    return bench::Feed(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::size_t frames =
      argc > 3 ? static_cast<std::size_t>(std::max(100, std::atoi(argv[3]))) : 1000;

  bench::Simulator simulator;
  if (!simulator.Running()) {
    std::fprintf(stderr, "plot_bench: %s did not start\n", VANTOREL_BOXSIM);
    return 1;
  }
  QApplication application(argc, argv);

  // The box of the latency turns, asleep until the window connects to it.
  sim::Settings settings;
  settings.scenario = false;
  sim::Box box(settings);

  platform::RealSeams seams;
  device::TLDInterface* link = nullptr;
  std::vector<QString> messages;
  window::TForm1 form(
      [&] {
        auto made = std::make_unique<device::TLDInterface>(seams.Seams());
        link = made.get();
        return made;
      },
      {}, [&](const QString& text, const QString&) { messages.push_back(text); });
  form.resize(800, 600);
  form.show();

  CustomPlotChart customPlot;
  QtChartsChart qtCharts;
  const std::array<Candidate*, 2> candidates = {&customPlot, &qtCharts};
  auto* pageLayout = static_cast<QVBoxLayout*>(form.TabSheet3->layout());
  for (Candidate* candidate : candidates) {
    pageLayout->addWidget(candidate->Widget(), 1);
    candidate->Widget()->hide();
  }
  const auto zero = Clock::now();
  const auto formData = link->OnData;
  link->OnData = [&] {
    formData();
    Values values{};
    for (int i = 0; i < kInputs; ++i) {
      values[static_cast<std::size_t>(i)] = link->InputValue(i);
    }
    for (Candidate* candidate : candidates) {
      candidate->Add(Seconds(Clock::now(), zero), values);
    }
  };
  // The page's own rule: at most one redraw a tick, and only once the view has moved by a pixel.
  QTimer redraw;
  redraw.setInterval(window::StripChart::kPaintIntervalMs);
  double redrawn = 0;
  QObject::connect(&redraw, &QTimer::timeout, [&] {
    const double now = Seconds(Clock::now(), zero);
    for (Candidate* candidate : candidates) {
      QWidget* widget = candidate->Widget();
      if (widget->isVisible() && (now - redrawn) * widget->width() >= kSpanSeconds) {
        candidate->Redraw(now);
        redrawn = now;
      }
    }
  });
  redraw.start();

  const std::array<Turn, 4> turns = {{{"In/Out page", nullptr, false},
                                      {"Plot page, own chart (QPainter)", nullptr, true},
                                      {"Plot page, QCustomPlot 2.1", &customPlot, true},
                                      {"Plot page, Qt Charts 6.4", &qtCharts, true}}};
  PaintCounter counter;
  QWidget* counted = nullptr;
  const auto show = [&](const Turn& turn) {
    if (counted != nullptr) {
      counted->removeEventFilter(&counter);
    }
    form.PageControl1->setCurrentWidget(turn.plot ? static_cast<QWidget*>(form.TabSheet3)
                                                  : form.TabSheet2);
    form.TabSheet3->chart->setVisible(turn.candidate == nullptr);
    for (Candidate* candidate : candidates) {
      candidate->Widget()->setVisible(candidate == turn.candidate);
    }
    counted = turn.candidate == nullptr ? static_cast<QWidget*>(form.TabSheet3->chart)
                                        : turn.candidate->Widget();
    if (auto* view = qobject_cast<QAbstractScrollArea*>(counted)) {
      counted = view->viewport();
    }
    counted->installEventFilter(&counter);
    counter.paints = 0;
  };

  // CPU.
  bench::Child feeder(
      bench::Spawn({"/proc/self/exe", bench::kFeedFlag, "1", "8"}, -1, simulator.Console()));
  form.cbComm->setEditText(QString::fromStdString(simulator.Port()));
  form.Button2Click();
  if (window::Tag(form.Button2) != 1 || !feeder.Running()) {
    std::fprintf(stderr, "plot_bench: the simulator was not reached\n");
    return 1;
  }
  show(turns[0]);
  RunEventLoop(std::chrono::milliseconds(
      static_cast<int>(kSpanSeconds * 1000 / (std::getenv("PLOT_BENCH_QUICK") ? 30 : 1))));
  std::array<Figures, 4> cpu;
  std::array<Figures, 4> ratio;
  std::array<Figures, 4> paintRate;
  for (int round = 0; round < rounds; ++round) {
    double inOut = 0;
    for (std::size_t t = 0; t < turns.size(); ++t) {
      show(turns[t]);
      RunEventLoop(kSettle);
      counter.paints = 0;
      const double before = bench::CpuSeconds();
      const auto start = Clock::now();
      RunEventLoop(std::chrono::seconds(seconds));
      const double wall = Seconds(Clock::now(), start);
      const double share = (bench::CpuSeconds() - before) / wall;
      if (t == 0) {
        inOut = share;
      }
      cpu[t].Add(100 * share);
      ratio[t].Add(share / inOut);
      paintRate[t].Add(static_cast<double>(counter.paints) / wall);
    }
  }
  const bool stayed = window::Tag(form.Button2) == 1;
  form.Button2Click();
  feeder.Stop();
  if (!stayed) {
    std::fprintf(stderr, "plot_bench: the program lost the simulator\n");
    return 1;
  }

  // Latency.
  std::mutex writtenMutex;
  std::vector<bench::Sample> written;
  long long frameCount = 0;
  box.SetFrameHook([&](const sim::FrameWritten& frame) {
    const int value = support::ShowRecord(frame.bytes, 0, 0).value;
    {
      std::lock_guard lock(writtenMutex);
      written.push_back({value, frame.at});
    }
    ++frameCount;
    box.SetInput(0, {.on = false, .value = (value + 1) % 1024});
    for (int i = 1; i < kInputs; ++i) {
      // Triangle waves as the feeder's, a new value every frame.
      const long long phase = (frameCount * (i + 1)) % 2046;
      box.SetInput(i,
                   {.on = false, .value = static_cast<int>(phase < 1024 ? phase : 2046 - phase)});
    }
  });
  std::vector<bench::Sample> shown;
  bool collecting = false;
  QObject::connect(form.edIn1, &QLineEdit::textChanged, [&](const QString& text) {
    if (collecting) {
      shown.push_back({text.toInt(), Clock::now()});
      if (shown.size() == frames) {
        QCoreApplication::exit(0);
      }
    }
  });
  form.cbComm->setEditText(QString::fromStdString(box.Observe().path));
  form.Button2Click();
  if (window::Tag(form.Button2) != 1) {
    std::fprintf(stderr, "plot_bench: the simulated box of the latency turns was not reached\n");
    return 1;
  }
  std::array<std::vector<double>, 4> latencies;
  std::array<Figures, 4> p99;
  std::array<std::size_t, 4> paired{};
  std::array<std::size_t, 4> expected{};
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t t = 0; t < turns.size(); ++t) {
      show(turns[t]);
      RunEventLoop(kSettle);
      {
        std::lock_guard lock(writtenMutex);
        written.clear();
      }
      shown.clear();
      collecting = true;
      // Twice the frames' own time and then some: a turn that loses the link ends, and says so.
      QTimer deadline;
      deadline.setSingleShot(true);
      QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(0); });
      deadline.start(std::chrono::duration_cast<std::chrono::milliseconds>(
                         sim::FrameTime(static_cast<std::int64_t>(2 * frames))) +
                     5s);
      QApplication::exec();
      collecting = false;
      std::size_t unmatched = 0;
      std::vector<double> these;
      {
        std::lock_guard lock(writtenMutex);
        these = bench::LatenciesMs(written, shown, unmatched);
      }
      if (window::Tag(form.Button2) != 1 || !messages.empty()) {
        std::fprintf(stderr, "plot_bench: the link went down in the turn %s%s\n", turns[t].name,
                     messages.empty() ? "" : qPrintable("; message: " + messages.front()));
        return 1;
      }
      // A turn that holds the thread for too long falls behind the box: fewer frames shown
      // in its time, and some of them not paired.
      paired[t] += these.size();
      expected[t] += frames;
      if (these.empty()) {
        continue;
      }
      std::sort(these.begin(), these.end());
      p99[t].Add(bench::Percentile(these, 0.99));
      latencies[t].insert(latencies[t].end(), these.begin(), these.end());
    }
  }
  box.SetFrameHook({});
  form.Button2Click();
  if (!messages.empty()) {
    std::fprintf(stderr, "plot_bench: message: %s\n", messages.front().toUtf8().constData());
    return 1;
  }

  std::printf(
      "The Plot page at 50 frames/s, every frame new, all eight lines drawn, span 1 min, window "
      "800 x 600, %s platform; %d rounds\n",
      std::getenv("QT_QPA_PLATFORM"), rounds);
  std::printf("CPU time of the program, %d s a turn (mean [min..max] over the rounds):\n", seconds);
  for (std::size_t t = 0; t < turns.size(); ++t) {
    std::printf("  %-34s %5.2f%% [%5.2f..%5.2f] of one core, %4.2fx [%4.2f..%4.2f] In/Out",
                turns[t].name, cpu[t].Mean(), cpu[t].Min(), cpu[t].Max(), ratio[t].Mean(),
                ratio[t].Min(), ratio[t].Max());
    if (turns[t].plot) {
      std::printf(", %4.1f paints/s", paintRate[t].Mean());
    }
    std::printf("\n");
  }
  std::printf("  (target: at most %.1fx In/Out)\n", kCpuTarget);
  std::printf("Latency, box's write to edIn1 showing the value, %zu frames a turn:\n", frames);
  for (std::size_t t = 0; t < turns.size(); ++t) {
    std::vector<double>& all = latencies[t];
    if (all.empty()) {
      std::printf("  %-34s no frame shown in time\n", turns[t].name);
      continue;
    }
    std::sort(all.begin(), all.end());
    std::printf(
        "  %-34s median %.3f ms, 99th percentile %.3f ms [%.3f..%.3f over the rounds], max %.3f "
        "ms, %zu of %zu frames shown\n",
        turns[t].name, bench::Percentile(all, 0.5), bench::Percentile(all, 0.99), p99[t].Min(),
        p99[t].Max(), all.back(), paired[t], expected[t]);
  }
  std::printf("  (target: 99th percentile at most %.0f ms)\n", kLatencyTarget);
  return 0;
}
