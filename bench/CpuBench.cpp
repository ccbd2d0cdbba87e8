// SPDX-License-Identifier: GPL-3.0-or-later
// What the program costs while connected and painting on a real X server, beside the floors of a
// bare reader and beside the serial terminals cutecom and gtkterm on the same stream.
//
// The bench starts its own Xvfb, so that the X server's CPU time is that of the candidate on
// screen alone, and vantorel-boxsim in a process of its own, which sends its 50.5 frames per
// second throughout. A feeder process gives input 8 a new value every 5 ms through the
// simulator's console, so that every frame is new and every frame is a new log line. In turn,
// for the same span each and over several rounds, one candidate at a time has the port:
//   Log page     the program (app::Program, in this process) with its Log page shown
//   In/Out page  the same with the In/Out page shown
//   ready floor  ready_floor: sleeps in poll() until the port is readable or the silence
//                deadline passes, reads, and does nothing else
//   poll floor   poll_floor: reads every 1 ms, and does nothing else
//   Qt floors    qt_floor: the ready floor's reads in a Qt Widgets window on the same X server,
//                which shows each read in one small widget: a bare widget that repaints itself,
//                or a read-only QLineEdit given a new number as the value edits are; the least a
//                Qt Widgets program pays to put every frame on the screen
//   cutecom, gtkterm  where installed, each started afresh with the port opened at 9600 baud,
//                its default view (cutecom by a click on Open)
// Then, on the In/Out page with the program's automation socket open, alternating: no client,
// and ten clients subscribed to every frame, each a process of its own that reads its lines as
// they come (target: at most 0.5 % of a core more), beside a send floor: a process that sends a
// line as long as a frame event to each of ten readers blocked in read, once per frame time, and
// does nothing else. And once more at the end, with the feeder stopped, the In/Out page on the
// box's own scenario, in which most frames repeat the one before and are dropped unseen.
//
// Each window must be mapped and viewable on the X server before and after its span (xdotool
// search --onlyvisible), the program's window is hidden while the others run, and a terminal
// counts only once it holds the port. Figures per candidate, as medians over the rounds with
// their range: CPU time as a share of one core (all its threads, from /proc/PID/task/*/schedstat),
// wake-ups per second (voluntary and involuntary context switches of all its threads, from
// /proc/PID/task/*/status), the X server's CPU share over the same span, and frames per second.
//
//   cpu_bench [seconds [rounds]]      (default 10 seconds per span, 3 rounds)
//   cpu_bench --pages [seconds [rounds]]   only the two pages, the Qt floors and cutecom, for
//                                          comparing builds

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/AutomationServer.h"
#include "bench/BenchSupport.h"
#include "app/Program.h"
#include "automation/Protocol.h"
#include "device/Protocol.h"
#include "window/LogList.h"

extern char** environ;

namespace {

using bench::Child;
using bench::Clock;
using bench::CpuSeconds;
using bench::kFeedFlag;
using bench::Simulator;
using bench::Spawn;
using namespace std::chrono_literals;

constexpr char kSubscribeFlag[] = "--subscribe";
constexpr char kSendFloorFlag[] = "--send-floor";
constexpr long kFrameNs = 19'791'667;  // 19 bytes of 10 bits at 9600 baud
constexpr int kSubscribers = 10;
constexpr double kTargetExtraShare = 0.005;
// After a candidate takes the port: the first paint, the backlog the port gathered meanwhile.
constexpr auto kSettle = 2s;
// The targets, at 50 frames per second.
constexpr double kTargetShare = 0.010;
constexpr double kTargetOfCutecom = 0.6;
constexpr double kTargetWakeups = 150;

// Runs `args` to its end and returns its standard output.
std::string Output(const std::vector<std::string>& args) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    return {};
  }
  const pid_t pid = Spawn(args, -1, out[1]);
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; pid > 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (pid > 0) {
    waitpid(pid, nullptr, 0);
  }
  return text;
}

bool OnPath(const std::string& program) {
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    if (access((folder + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// A client of the automation socket at `path` that subscribes to every frame and reads its lines
// as they come, until the program closes the connection.
int Subscribe(const char* path) {
  const int client = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::perror("cpu_bench: subscriber");
    return 1;
  }
  const std::string request = R"({"op":"subscribe","events":["frame"]})"
                              "\n";
  if (write(client, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    return 1;
  }
  char buffer[4096];
  while (read(client, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

// The send floor: prints its own CPU seconds over `seconds` of sending.
int SendFloor(int seconds) {
  const std::string line = automation::FrameEvent({});
  std::vector<int> readers;
  for (int i = 0; i < kSubscribers; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
      return 1;
    }
    if (fork() == 0) {
      close(pair[0]);
      char buffer[4096];
      while (read(pair[1], buffer, sizeof buffer) > 0) {
      }
      _exit(0);
    }
    close(pair[1]);
    readers.push_back(pair[0]);
  }
  const double cpu = CpuSeconds();
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const long frames = seconds * 1'000'000'000L / kFrameNs;
  for (long k = 0; k < frames; ++k) {
    for (const int reader : readers) {
      (void)send(reader, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    deadline.tv_nsec += kFrameNs;
    if (deadline.tv_nsec >= 1'000'000'000L) {
      deadline.tv_nsec -= 1'000'000'000L;
      ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  }
  std::printf("%f\n", CpuSeconds() - cpu);
  for (const int reader : readers) {
    close(reader);
  }
  while (wait(nullptr) > 0) {
  }
  return 0;
}

// A folder of our own for the simulator's link and the terminals' home, removed at the end.
class Scratch {
 public:
  Scratch() {
    char folder[] = "/tmp/cpu_bench.XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      path_ = folder;
    }
  }
  ~Scratch() {
    if (!path_.empty()) {
      Output({"rm", "-rf", path_});
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Xvfb on a display of its own, which it picks and reports through -displayfd.
class XServer {
 public:
  XServer() {
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0) {
      return;
    }
    process_ =
        Child(Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                    -1, -1, number[1]));
    close(number[1]);
    std::string text;
    char c = 0;
    while (process_.Running() && read(number[0], &c, 1) == 1 && c != '\n') {
      text += c;
    }
    close(number[0]);
    if (!text.empty()) {
      display_ = ":" + text;
    } else {
      process_.Stop();
    }
  }
  bool Running() const { return !display_.empty(); }
  pid_t Pid() const { return process_.Pid(); }
  const std::string& Display() const { return display_; }

 private:
  Child process_;
  std::string display_;
};

// CPU time and context switches of all threads of a process, as they stand.
struct Usage {
  double cpuSeconds = 0;
  long long switches = 0;
};

Usage UsageOf(pid_t pid) {
  Usage usage;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) {
    return usage;
  }
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    const std::string task = tasks + "/" + entry->d_name;
    std::ifstream schedstat(task + "/schedstat");
    long long runNs = 0;
    if (schedstat >> runNs) {
      usage.cpuSeconds += static_cast<double>(runNs) / 1e9;
    }
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);) {
      long long n = 0;
      if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %lld", &n) == 1 ||
          std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %lld", &n) == 1) {
        usage.switches += n;
      }
    }
  }
  closedir(folder);
  return usage;
}

// Whether the process shows a window that is mapped and viewable on the X server.
bool ShowsWindow(pid_t pid) {
  return !Output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}).empty();
}

// Whether the process holds the terminal that `port` links to.
bool HoldsPort(pid_t pid, const std::string& port) {
  char target[256] = {};
  if (readlink(port.c_str(), target, sizeof target - 1) <= 0) {
    return false;
  }
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* folder = opendir(fds.c_str());
  if (folder == nullptr) {
    return false;
  }
  bool holds = false;
  while (const dirent* entry = readdir(folder)) {
    char open[256] = {};
    if (readlink((fds + "/" + entry->d_name).c_str(), open, sizeof open - 1) > 0 &&
        std::strcmp(open, target) == 0) {
      holds = true;
    }
  }
  closedir(folder);
  return holds;
}

// An event loop of its own, not the application's: QCoreApplication::quit() would close the
// window.
void RunEventLoop(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `done` holds or `guard` has passed; whether `done` holds.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds guard) {
  for (const auto giveUp = Clock::now() + guard; !done();) {
    if (Clock::now() > giveUp) {
      return false;
    }
    RunEventLoop(50ms);
  }
  return true;
}

struct Span {
  double cpuShare = 0;
  double wakeupsPerSecond = 0;
  double xShare = 0;
  double framesPerSecond = 0;  // negative when the candidate cannot tell
};

// One candidate's span: `pid` measured from after the settling on, while the event loop runs.
std::optional<Span> Measure(pid_t pid, pid_t xServer, int seconds,
                            const std::function<long long()>& frames) {
  RunEventLoop(kSettle);
  if (!ShowsWindow(pid)) {
    std::fprintf(stderr, "cpu_bench: no window of process %d on the screen; the screen has:\n%s",
                 pid, Output({"xwininfo", "-root", "-tree"}).c_str());
    return std::nullopt;
  }
  const long long frames0 = frames ? frames() : 0;
  const Usage self0 = UsageOf(pid);
  const Usage x0 = UsageOf(xServer);
  const auto start = Clock::now();
  RunEventLoop(std::chrono::seconds(seconds));
  const Usage self1 = UsageOf(pid);
  const Usage x1 = UsageOf(xServer);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const long long frames1 = frames ? frames() : 0;
  if (!ShowsWindow(pid)) {
    std::fprintf(stderr, "cpu_bench: the window of process %d left the screen\n", pid);
    return std::nullopt;
  }
  return Span{.cpuShare = (self1.cpuSeconds - self0.cpuSeconds) / wall,
              .wakeupsPerSecond = static_cast<double>(self1.switches - self0.switches) / wall,
              .xShare = (x1.cpuSeconds - x0.cpuSeconds) / wall,
              .framesPerSecond = frames ? static_cast<double>(frames1 - frames0) / wall : -1.0};
}

// A floor: measured the same way, its own line read afterwards for the bytes it got. `mode`, when
// given, is the floor's third argument; a floor with a mode shows a window, which must be mapped
// throughout, as the candidates' must.
std::optional<Span> MeasureFloor(const char* floor, const std::string& port, pid_t xServer,
                                 int seconds, const char* mode = nullptr) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  // Past the span by enough for the check of its window that follows it.
  const double total = std::chrono::duration<double>(kSettle).count() + seconds + 2;
  std::vector<std::string> command = {floor, port, std::to_string(total)};
  if (mode != nullptr) {
    command.emplace_back(mode);
  }
  Child process(Spawn(command, -1, out[1]));
  close(out[1]);
  RunEventLoop(kSettle);
  if (mode != nullptr && !ShowsWindow(process.Pid())) {
    std::fprintf(stderr, "cpu_bench: %s %s shows no window\n", floor, mode);
    close(out[0]);
    return std::nullopt;
  }
  const Usage self0 = UsageOf(process.Pid());
  const Usage x0 = UsageOf(xServer);
  const auto start = Clock::now();
  RunEventLoop(std::chrono::seconds(seconds));
  const Usage self1 = UsageOf(process.Pid());
  const Usage x1 = UsageOf(xServer);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (mode != nullptr && !ShowsWindow(process.Pid())) {
    std::fprintf(stderr, "cpu_bench: the window of %s %s left the screen\n", floor, mode);
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  double cpu = 0;
  double floorWall = 0;
  long long bytes = 0;
  long long wakeups = 0;
  if (process.Wait() != 0 ||
      std::sscanf(text.c_str(), "%lf %lf %lld %lld", &cpu, &floorWall, &bytes, &wakeups) != 4 ||
      bytes == 0) {
    std::fprintf(stderr, "cpu_bench: %s failed or read nothing\n", floor);
    return std::nullopt;
  }
  return Span{.cpuShare = (self1.cpuSeconds - self0.cpuSeconds) / wall,
              .wakeupsPerSecond = static_cast<double>(self1.switches - self0.switches) / wall,
              .xShare = (x1.cpuSeconds - x0.cpuSeconds) / wall,
              .framesPerSecond = static_cast<double>(bytes) /
                                 static_cast<double>(device::protocol::kFrameSize) / floorWall};
}

std::optional<double> MeasureSendFloor(int seconds) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  Child floor(Spawn({"/proc/self/exe", kSendFloorFlag, std::to_string(seconds)}, -1, out[1]));
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; floor.Running() && (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  double cpu = 0;
  if (std::sscanf(text.c_str(), "%lf", &cpu) != 1) {
    return std::nullopt;
  }
  return cpu / seconds;
}

// The environment of the terminals: a home of their own, no accessibility bus to look for, and
// Qt's way to the X server left at its default, whatever the program chose for itself.
class TerminalEnvironment {
 public:
  explicit TerminalEnvironment(const std::string& home) {
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_", 4) != 0 &&
          std::strncmp(*e, "QT_XCB_NO_MITSHM=", 17) != 0) {
        strings_.emplace_back(*e);
      }
    }
    strings_.push_back("HOME=" + home);
    strings_.push_back("XDG_RUNTIME_DIR=" + home);
    strings_.push_back("NO_AT_BRIDGE=1");
    for (std::string& s : strings_) {
      pointers_.push_back(s.data());
    }
    pointers_.push_back(nullptr);
  }
  char** Get() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// The terminals' settings: the port at 9600 8N1, and no question on the first start.
void WriteTerminalSettings(const std::string& home, const std::string& port) {
  Output({"mkdir", "-p", home + "/.config/CuteCom"});
  std::ofstream cutecom(home + "/.config/CuteCom/CuteCom5.conf");
  cutecom << "[sessions]\n1\\BaudRate=9600\n1\\DataBits=8\n1\\Device=" << port
          << "\n1\\FlowControl=0\n1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\name=Default\n"
             "size=1\n";
  std::ofstream gtkterm(home + "/.config/.gtktermrc");
  gtkterm << "[default]\nport = " << port
          << "\nspeed = 9600\nbits = 8\nstopbits = 1\nparity = none\nflow = none\n";
}

// A serial terminal on the port, started afresh, its window shown and the port open; stopped
// when it goes out of scope.
class Terminal {
 public:
  Terminal(const std::string& name, const std::string& port, const std::string& home) {
    TerminalEnvironment environment(home);
    WriteTerminalSettings(home, port);
    if (name == "cutecom") {
      process_ = Child(Spawn({"cutecom"}, -1, -1, -1, environment.Get()));
    } else {
      process_ = Child(Spawn({"gtkterm", "-p", port, "-s", "9600"}, -1, -1, -1, environment.Get()));
    }
    const pid_t pid = process_.Pid();
    if (!RunUntil([&] { return ShowsWindow(pid); }, 10s)) {
      failure_ = "it showed no window";
      return;
    }
    if (name == "cutecom") {
      // The Open button, at the left of its connection bar.
      const std::string windows =
          Output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
      Output({"xdotool", "mousemove", "--window", windows.substr(0, windows.find('\n')), "50", "43",
              "click", "1"});
    }
    if (!RunUntil([&] { return HoldsPort(pid, port); }, 5s)) {
      failure_ = "it did not keep the port open";
    }
  }
  pid_t Pid() const { return process_.Pid(); }
  // Empty when it holds the port, else why not.
  const std::string& Failure() const { return failure_; }

 private:
  Child process_;
  std::string failure_;
};

std::optional<Span> MeasureTerminal(const std::string& name, const std::string& port,
                                    const std::string& home, pid_t xServer, int seconds) {
  Terminal terminal(name, port, home);
  if (!terminal.Failure().empty()) {
    std::fprintf(stderr, "cpu_bench: %s failed: %s\n", name.c_str(), terminal.Failure().c_str());
    return std::nullopt;
  }
  return Measure(terminal.Pid(), xServer, seconds, {});
}

struct Row {
  std::string name;
  std::vector<Span> spans;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Figure(const std::vector<double>& values, double scale, const char* format) {
  char text[96];
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  std::string shown;
  std::snprintf(text, sizeof text, format, scale * Median(values));
  shown = text;
  std::snprintf(text, sizeof text, format, scale * *low);
  shown += std::string(" [") + text;
  std::snprintf(text, sizeof text, format, scale * *high);
  return shown + "-" + text + "]";
}

std::vector<double> Pick(const Row& row, double Span::*field) {
  std::vector<double> values;
  for (const Span& span : row.spans) {
    values.push_back(span.*field);
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kFeedFlag) == 0) {
    return bench::Feed(8, 8);
  }
  if (argc == 3 && std::strcmp(argv[1], kSubscribeFlag) == 0) {
    return Subscribe(argv[2]);
  }
  if (argc == 3 && std::strcmp(argv[1], kSendFloorFlag) == 0) {
    return SendFloor(std::atoi(argv[2]));
  }
  const bool pagesOnly = argc > 1 && std::strcmp(argv[1], "--pages") == 0;
  const int first = pagesOnly ? 2 : 1;
  const int seconds = argc > first ? std::max(1, std::atoi(argv[first])) : 10;
  const int rounds = argc > first + 1 ? std::max(1, std::atoi(argv[first + 1])) : 3;
  for (const char* tool : {"Xvfb", "xdotool"}) {
    if (!OnPath(tool)) {
      std::fprintf(stderr, "cpu_bench: %s is missing (scripts/setup bench installs it)\n", tool);
      return 1;
    }
  }

  Scratch scratch;
  XServer x;
  if (scratch.Path().empty() || !x.Running()) {
    std::fprintf(stderr, "cpu_bench: Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", x.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  Simulator simulator;
  if (!simulator.Running()) {
    std::fprintf(stderr, "cpu_bench: %s did not start\n", VANTOREL_BOXSIM);
    return 1;
  }
  app::PrepareDisplay();
  QApplication application(argc, argv);
  Child feeder(Spawn({"/proc/self/exe", kFeedFlag}, -1, simulator.Console()));
  if (!feeder.Running()) {
    std::fprintf(stderr, "cpu_bench: the feeder did not start\n");
    return 1;
  }

  // The program's Connect wakes the box, also for the floors and the terminals, which send no
  // greeting; a Disconnect leaves it awake. Every accepted frame adds its dump line to the log,
  // and nothing else does while all is well.
  app::Program program;
  const auto dumpLines = [&program] {
    return static_cast<long long>(program.Form1.ListBox1->Count());
  };
  const auto measureProgram = [&](QWidget* page) -> std::optional<Span> {
    program.Form1.show();
    program.Form1.PageControl1->setCurrentWidget(page);
    program.Form1.cbComm->setEditText(QString::fromStdString(simulator.Port()));
    program.Form1.Button2Click();
    if (window::Tag(program.Form1.Button2) != 1) {
      std::fprintf(stderr, "cpu_bench: the program did not reach the simulator\n");
      return std::nullopt;
    }
    std::optional<Span> span = Measure(getpid(), x.Pid(), seconds, dumpLines);
    const bool stayed = window::Tag(program.Form1.Button2) == 1;
    program.Form1.Button2Click();
    program.Form1.hide();
    RunEventLoop(100ms);
    if (!stayed) {
      std::fprintf(stderr, "cpu_bench: the program lost the simulator\n");
      return std::nullopt;
    }
    return span;
  };

  std::vector<Row> rows = {{"vantorel, Log page", {}}, {"vantorel, In/Out page", {}}};
  if (!pagesOnly) {
    rows.push_back({"ready floor (ready_floor)", {}});
    rows.push_back({"poll floor (poll_floor, 1 ms)", {}});
  }
  rows.push_back({"Qt floor, a widget painted (qt_floor)", {}});
  rows.push_back({"Qt floor, an edit set (qt_floor)", {}});
  std::vector<std::string> terminals;
  for (const char* terminal : {"cutecom", "gtkterm"}) {
    if (pagesOnly && std::strcmp(terminal, "cutecom") != 0) {
      continue;
    }
    if (!OnPath(terminal)) {
      std::printf("(%s left out: not installed)\n", terminal);
    } else if (const std::string failure =
                   Terminal(terminal, simulator.Port(), scratch.Path()).Failure();
               !failure.empty()) {
      std::printf("(%s left out: %s)\n", terminal, failure.c_str());
    } else {
      terminals.emplace_back(terminal);
      rows.push_back({terminal, {}});
    }
  }

  for (int round = 0; round < rounds; ++round) {
    std::vector<std::optional<Span>> spans = {measureProgram(program.Form1.TabSheet1),
                                              measureProgram(program.Form1.TabSheet2)};
    if (!pagesOnly) {
      spans.push_back(MeasureFloor(VANTOREL_READY_FLOOR, simulator.Port(), x.Pid(), seconds));
      spans.push_back(MeasureFloor(VANTOREL_POLL_FLOOR, simulator.Port(), x.Pid(), seconds));
    }
    spans.push_back(MeasureFloor(VANTOREL_QT_FLOOR, simulator.Port(), x.Pid(), seconds, "paint"));
    spans.push_back(MeasureFloor(VANTOREL_QT_FLOOR, simulator.Port(), x.Pid(), seconds, "edit"));
    for (const std::string& terminal : terminals) {
      spans.push_back(
          MeasureTerminal(terminal, simulator.Port(), scratch.Path(), x.Pid(), seconds));
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (!spans[i]) {
        return 1;
      }
      rows[i].spans.push_back(*spans[i]);
    }
    std::fprintf(stderr, "cpu_bench: round %d of %d done\n", round + 1, rounds);
  }
  std::vector<double> extra;
  std::optional<double> sendFloor;
  if (!pagesOnly) {
    // What ten subscribers of the automation socket add to the In/Out page; the two alternate, so
    // that drift shows as spread.
    Row listening{"vantorel, In/Out page, socket open", {}};
    Row subscribed{"vantorel, In/Out page, ten subscribers", {}};
    {
      const std::string runtime = scratch.Path() + "/runtime";
      mkdir(runtime.c_str(), 0700);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      app::AutomationServer server(program.Form1);
      if (const std::string why = server.Listen(); !why.empty()) {
        std::fprintf(stderr, "cpu_bench: %s\n", why.c_str());
        return 1;
      }
      const std::string path = server.Where().toStdString();
      for (int round = 0; round < rounds; ++round) {
        const std::optional<Span> alone = measureProgram(program.Form1.TabSheet2);
        std::vector<std::unique_ptr<Child>> subscribers;
        for (int i = 0; i < kSubscribers; ++i) {
          subscribers.push_back(
              std::make_unique<Child>(Spawn({"/proc/self/exe", kSubscribeFlag, path}, -1, -1)));
        }
        const std::optional<Span> served = measureProgram(program.Form1.TabSheet2);
        if (!alone || !served || server.Clients() != kSubscribers) {
          std::fprintf(stderr, "cpu_bench: %zu of %d subscribers served\n", server.Clients(),
                       kSubscribers);
          return 1;
        }
        listening.spans.push_back(*alone);
        subscribed.spans.push_back(*served);
        extra.push_back(served->cpuShare - alone->cpuShare);
      }
    }
    sendFloor = MeasureSendFloor(seconds);
    if (!sendFloor) {
      std::fprintf(stderr, "cpu_bench: the send floor failed\n");
      return 1;
    }
    rows.push_back(listening);
    rows.push_back(subscribed);

    feeder.Stop();
    Row repeats{"vantorel, In/Out page, box's scenario", {}};
    for (int round = 0; round < rounds; ++round) {
      const std::optional<Span> span = measureProgram(program.Form1.TabSheet2);
      if (!span) {
        return 1;
      }
      repeats.spans.push_back(*span);
    }
    rows.push_back(repeats);
  }
  std::printf(
      "CPU while connected to vantorel-boxsim at 50.5 frames/s, on Xvfb; %d rounds of %d s, "
      "median [min-max]:\n",
      rounds, seconds);
  std::printf("  %-38s %-22s %-22s %-22s %s\n", "", "CPU, share of a core", "wake-ups/s",
              "X server's CPU", "frames/s");
  for (const Row& row : rows) {
    const std::vector<double> frames = Pick(row, &Span::framesPerSecond);
    std::printf("  %-38s %-22s %-22s %-22s %s\n", row.name.c_str(),
                Figure(Pick(row, &Span::cpuShare), 100, "%.2f%%").c_str(),
                Figure(Pick(row, &Span::wakeupsPerSecond), 1, "%.0f").c_str(),
                Figure(Pick(row, &Span::xShare), 100, "%.2f%%").c_str(),
                frames.front() < 0 ? "" : Figure(frames, 1, "%.1f").c_str());
  }

  if (!pagesOnly) {
    std::printf(
        "  ten subscribers cost %s of one core more (target at most %.1f%%); the send floor (ten "
        "readers, a line a frame) %.2f%%, the system's own share of those sends\n",
        Figure(extra, 100, "%.2f%%").c_str(), 100 * kTargetExtraShare, 100 * *sendFloor);
  }

  // The targets, against cutecom's figures of the same round.
  const auto find = [&rows](const std::string& name) -> const Row* {
    for (const Row& row : rows) {
      if (row.name == name) {
        return &row;
      }
    }
    return nullptr;
  };
  const Row* cutecom = find("cutecom");
  for (const char* page : {"vantorel, Log page", "vantorel, In/Out page"}) {
    const Row& row = *find(page);
    const double share = Median(Pick(row, &Span::cpuShare));
    const double wakeups = Median(Pick(row, &Span::wakeupsPerSecond));
    std::printf("  %s: CPU %.2f%% (target at most %.1f%%), %.0f wake-ups/s (at most %.0f)", page,
                100 * share, 100 * kTargetShare, wakeups, kTargetWakeups);
    if (cutecom != nullptr) {
      std::vector<double> ratios;
      std::vector<double> xDiffs;
      for (std::size_t i = 0; i < row.spans.size(); ++i) {
        ratios.push_back(row.spans[i].cpuShare / cutecom->spans[i].cpuShare);
        xDiffs.push_back(row.spans[i].xShare - cutecom->spans[i].xShare);
      }
      std::printf(", %s times cutecom's CPU (at most %.1f), X server %s%% beside cutecom's",
                  Figure(ratios, 1, "%.2f").c_str(), kTargetOfCutecom,
                  Figure(xDiffs, 100, "%+.2f").c_str());
    }
    std::printf("\n");
  }
  return 0;
}
