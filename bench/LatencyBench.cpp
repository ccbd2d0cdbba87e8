// SPDX-License-Identifier: GPL-3.0-or-later
// From the box writing a frame's last byte to the In/Out page showing it (targets: median at
// most 1 ms, 99th percentile at most 5 ms). The link reads when the port becomes readable, so the
// floor is the kernel's: a pseudo-terminal hands written bytes to its reader from a worker
// thread, which a busy machine may hold up for a few milliseconds.
//
// One process: the simulated box on its own thread and the window on the real serial layer and
// Qt timers, connected over a pseudo-terminal, the window shown on its In/Out page. Each frame
// carries a new value on In1: after every frame the box's hook sets the value for the next one
// and notes when the frame went out; the window side notes when edIn1 takes each value. The two
// lists are paired by value, in order, once the run is over, so that a frame shown before its
// write time has even been noted still counts. The box reads its clock right after its write
// returns: a box thread held up in between makes its frame look early, which a negative minimum
// shows.
//
// Then the automation socket: ten subscribers, each a thread of this process reading its own
// connection, note when each frame event arrives and the value of In1 it carries; paired with the
// moment edIn1 showed that value (target: median at most 2 ms for each subscriber).
//
//   latency_bench [frames]      (default 2000; uses QT_QPA_PLATFORM, offscreen when unset)

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/AutomationServer.h"
#include "bench/BenchSupport.h"
#include "platform/RealSeams.h"
#include "sim/Box.h"
#include "tests/support/Shown.h"
#include "window/Main.h"

namespace {

using bench::Clock;
using bench::LatenciesMs;
using bench::Percentile;
using bench::Sample;

constexpr int kChannel = 0;  // In1, shown in edIn1
constexpr int kValues = 1024;
// The first frames after Connect find the program still settling (first paint, first log lines).
constexpr std::size_t kWarmUpFrames = 50;

constexpr int kSubscribers = 10;

// One subscriber of the automation socket on a thread of its own: the In1 value of every frame
// event and when its line arrived, until the program closes the connection.
class Subscriber {
 public:
  explicit Subscriber(const std::string& path) {
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ok_ = connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const std::string request = R"({"op":"subscribe","events":["frame"]})"
                                "\n";
    ok_ = ok_ &&
          write(socket_, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    samples_.reserve(1 << 16);
    thread_ = std::thread([this] { Read(); });
  }
  ~Subscriber() {
    Finish();
    close(socket_);
  }
  bool Ok() const { return ok_; }
  // Stops reading and returns what was noted.
  std::vector<Sample> Finish() {
    shutdown(socket_, SHUT_RDWR);
    if (thread_.joinable()) {
      thread_.join();
    }
    return samples_;
  }

 private:
  void Read() {
    std::string pending;
    char buffer[8192];
    for (ssize_t n; (n = read(socket_, buffer, sizeof buffer)) > 0;) {
      const Clock::time_point at = Clock::now();
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
           pending.erase(0, end + 1)) {
        // The first "value" of a frame event is In1's.
        constexpr std::string_view kFrame = R"({"event":"frame")";
        constexpr std::string_view kValue = R"("value":)";
        const std::size_t value = pending.find(kValue);
        if (pending.compare(0, kFrame.size(), kFrame) == 0 && value < end) {
          samples_.push_back({std::atoi(pending.c_str() + value + kValue.size()), at});
        }
      }
    }
  }

  int socket_ = -1;
  bool ok_ = false;
  std::vector<Sample> samples_;  // the reading thread's until Finish
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const std::size_t frames =
      argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 2000;
  QApplication application(argc, argv);

  sim::Settings settings;
  settings.scenario = false;
  sim::Box box(settings);

  std::mutex writtenMutex;
  std::vector<Sample> written;
  written.reserve(frames * 2 + kWarmUpFrames);
  box.SetFrameHook([&](const sim::FrameWritten& frame) {
    const int value = support::ShowRecord(frame.bytes, kChannel, 0).value;
    {
      std::lock_guard lock(writtenMutex);
      written.push_back({value, frame.at});
    }
    box.SetInput(kChannel, {.on = false, .value = (value + 1) % kValues});
  });

  platform::RealSeams seams;
  std::vector<QString> messages;
  window::TForm1 form([&] { return std::make_unique<device::TLDInterface>(seams.Seams()); }, {},
                      [&](const QString& text, const QString&) { messages.push_back(text); });
  form.show();
  form.PageControl1->setCurrentWidget(form.TabSheet2);

  std::vector<Sample> shown;
  shown.reserve(frames + kWarmUpFrames);
  QObject::connect(form.edIn1, &QLineEdit::textChanged, [&](const QString& text) {
    shown.push_back({text.toInt(), Clock::now()});
    if (shown.size() == frames + kWarmUpFrames) {
      QApplication::quit();
    }
  });

  form.cbComm->setEditText(QString::fromStdString(box.Observe().path));
  form.Button2Click();
  if (window::Tag(form.Button2) != 1) {
    std::fprintf(stderr, "latency_bench: the simulated box was not reached\n");
    return 1;
  }
  // Twice the frames' own time and then some: a run that loses the link ends, and says so.
  const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
      sim::FrameTime(static_cast<std::int64_t>(2 * (frames + kWarmUpFrames))));
  QTimer::singleShot(timeout + std::chrono::seconds(5), &application, &QApplication::quit);
  QApplication::exec();
  std::vector<Sample> shownFirst = shown;

  // The same again with ten subscribers on the socket; the page's moments are noted anew.
  char runtime[] = "/tmp/latency_bench-runtime.XXXXXX";
  if (mkdtemp(runtime) == nullptr) {
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  std::vector<std::vector<Sample>> received;
  std::vector<Sample> shownToSubscribers;
  std::size_t writtenBeforeSubscribers = 0;
  {
    app::AutomationServer server(form);
    if (const std::string why = server.Listen(); !why.empty()) {
      std::fprintf(stderr, "latency_bench: %s\n", why.c_str());
      return 1;
    }
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    for (int i = 0; i < kSubscribers; ++i) {
      subscribers.push_back(std::make_unique<Subscriber>(server.Where().toStdString()));
      if (!subscribers.back()->Ok()) {
        std::fprintf(stderr, "latency_bench: a subscriber could not subscribe\n");
        return 1;
      }
    }
    shown.clear();
    {
      std::lock_guard lock(writtenMutex);
      writtenBeforeSubscribers = written.size();
    }
    QTimer::singleShot(timeout + std::chrono::seconds(5), &application, &QApplication::quit);
    QApplication::exec();
    shownToSubscribers = shown;
    for (auto& subscriber : subscribers) {
      received.push_back(subscriber->Finish());
    }
  }
  rmdir((std::string(runtime) + "/vantorel-automation").c_str());
  rmdir(runtime);
  shown = std::move(shownFirst);
  box.SetFrameHook({});
  form.Button2Click();

  if (shown.size() < frames + kWarmUpFrames || !messages.empty()) {
    std::fprintf(stderr, "latency_bench: %zu of %zu frames shown%s%s\n", shown.size(),
                 frames + kWarmUpFrames, messages.empty() ? "" : "; message: ",
                 messages.empty() ? "" : messages.front().toUtf8().constData());
    return 1;
  }
  std::size_t unmatched = 0;
  std::vector<double> latencies;
  {
    std::lock_guard lock(writtenMutex);
    latencies = LatenciesMs(written, shown, unmatched);
  }
  latencies.erase(latencies.begin(), latencies.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                             kWarmUpFrames, latencies.size())));
  if (latencies.empty()) {
    std::fprintf(stderr, "latency_bench: no frame could be paired with its write\n");
    return 1;
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf(
      "frame latency, box's write of the last byte to edIn1 showing the value, %zu frames "
      "(%s platform):\n"
      "  median %.3f ms (target at most 1 ms), 99th percentile %.3f ms (target at most 5 ms), "
      "max %.3f ms, min %.3f ms\n",
      latencies.size(), std::getenv("QT_QPA_PLATFORM"), Percentile(latencies, 0.5),
      Percentile(latencies, 0.99), latencies.back(), latencies.front());
  if (unmatched > 0) {
    std::printf("  %zu values shown without a matching write\n", unmatched);
  }

  std::printf(
      "frame event latency, edIn1 showing the value to a subscriber of the automation "
      "socket reading it, %d subscribers (target: median at most 2 ms for each):\n",
      kSubscribers);
  std::vector<double> medians;
  for (const std::vector<Sample>& samples : received) {
    std::size_t missed = 0;
    std::vector<double> event = LatenciesMs(shownToSubscribers, samples, missed);
    event.erase(event.begin(),
                event.begin() + static_cast<std::ptrdiff_t>(std::min(kWarmUpFrames, event.size())));
    if (event.empty()) {
      std::fprintf(stderr, "latency_bench: a subscriber got no frame event\n");
      return 1;
    }
    std::sort(event.begin(), event.end());
    medians.push_back(Percentile(event, 0.5));
    std::printf("  %zu events: median %.3f ms, 99th percentile %.3f ms, max %.3f ms\n",
                event.size(), Percentile(event, 0.5), Percentile(event, 0.99), event.back());
  }
  std::sort(medians.begin(), medians.end());
  std::printf("  the subscribers' medians run from %.3f to %.3f ms\n", medians.front(),
              medians.back());
  {
    std::lock_guard lock(writtenMutex);
    const std::vector<Sample> writtenMeanwhile(
        written.begin() + static_cast<std::ptrdiff_t>(writtenBeforeSubscribers), written.end());
    std::vector<double> page = LatenciesMs(writtenMeanwhile, shownToSubscribers, unmatched);
    std::sort(page.begin(), page.end());
    if (!page.empty()) {
      std::printf("  meanwhile the box's write to edIn1: median %.3f ms, 99th percentile %.3f ms\n",
                  Percentile(page, 0.5), Percentile(page, 0.99));
    }
  }
  return 0;
}
