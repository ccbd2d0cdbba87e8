// SPDX-License-Identifier: GPL-3.0-or-later
// What the program costs while connected and painting on a real X server, beside the floors of a
// bare reader and beside the serial terminals cutecom and gtkterm on the same stream.
//
// The bench starts its own Xvfb, so that the X server's CPU time is that of the candidate on
// screen alone, and vantorel-boxsim in a process of its own, which sends its 50.5 frames per
// second throughout. A feeder process gives input 8 a new value every 5 ms through the
// simulator's console, so that every frame is new and every frame is a new log line. In turn,
// over several rounds, one candidate at a time has the port, each started afresh:
//   Log, In/Out, Plot page   the program (app::Program, made anew in this process) with the page
//                shown
//   ready floor  ready_floor: sleeps in poll() until the port is readable or the silence
//                deadline passes, reads, and does nothing else
//   poll floor   poll_floor: reads every 1 ms, and does nothing else
//   Qt floors    qt_floor: the ready floor's reads in a Qt Widgets window on the same X server,
//                which shows each read in one small widget: a bare widget that repaints itself,
//                or a read-only QLineEdit given a new number as the value edits are; the least a
//                Qt Widgets program pays to put every frame on the screen
//   cutecom, gtkterm  where installed, each with the port opened at 9600 baud, its default view
//                (cutecom by a click on Open)
//   the In/Out page with the program's automation socket open, without a client and with ten
//                clients subscribed to every frame, each a process of its own that reads its
//                lines as they come; beside them the send floor: a process that sends ten bare
//                readers blocked in read a frame event each, once per frame time, and does
//                nothing else; of the program's figure, the socket's own connections thread is
//                also read on its own (/proc/self/task), so that its part is known apart from
//                the window thread's
//   the In/Out page with the feeder stopped, on the box's own scenario, in which most frames
//                repeat the one before and are dropped unseen.
//
// Each candidate is measured between marks counted from the moment it holds the port: early (by
// default 3 to 11 s, so that a start-up burst shows) and, for those whose view grows as they run
// (a log, a chart's history, a terminal's scroll-back), steady as well (by default 30 to 45 s);
// wake-ups also from the first second to the end of the early span. A window must be mapped and
// viewable on the X server before and after the spans (xdotool search --onlyvisible); the
// program's window is gone while the others run, and a terminal counts only once it holds the
// port. Figures per candidate, as medians over the rounds with their range: CPU time as a share
// of one core and wake-ups per second (voluntary and involuntary context switches), both of all
// its threads, also those that ended meanwhile (getrusage() for the program in this process,
// /proc/PID/task/*/schedstat and status for the others), the X server's CPU share over the same
// span, and frames per second; then the ratios of each round's figures that the targets name.
//
//   cpu_bench [--pages | --subscribers] [--rounds N] [--early FROM TO] [--steady FROM TO]
//     --pages        only the three pages, the Qt floors and cutecom, for comparing builds
//     --subscribers  only the open socket, the ten subscribers and the send floor, likewise

#include <dirent.h>
#include <fcntl.h>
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
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/AutomationServer.h"
#include "app/Program.h"
#include "automation/Protocol.h"
#include "bench/BenchSupport.h"
#include "device/Protocol.h"
#include "window/LogList.h"
#include "window/PlotPage.h"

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
// Wake-ups count from here on: the connection's own burst is over by then.
constexpr double kFirstSecond = 1;
// A floor runs this long past its last mark, so that its window is still there to be checked.
constexpr double kFloorMargin = 1;
// The targets.
constexpr double kTargetOfCutecom = 0.5;      // the Log and the Plot page's CPU
constexpr double kTargetOfEditFloor = 1.1;    // the In/Out page's CPU
constexpr double kTargetWakeups = 150;        // every page, per second
constexpr double kTargetOfBareReaders = 1.3;  // ten subscribers beside the send floor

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

// The send floor: for `seconds`, a frame event to each of ten readers blocked in read, once per
// frame time, with input 8 changing from frame to frame as the feeder's does. Prints
// "CPU_SECONDS WALL_SECONDS FRAMES SENDS" as the other floors print theirs.
int SendFloor(double seconds) {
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
  const auto start = Clock::now();
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto frames = static_cast<long>(seconds * 1e9 / static_cast<double>(kFrameNs));
  automation::Inputs inputs;
  long long sends = 0;
  for (long k = 0; k < frames; ++k) {
    inputs.inputs.back().value = static_cast<int>(k * 37 % 1024);
    const std::string line = automation::FrameEvent(inputs);
    for (const int reader : readers) {
      (void)send(reader, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      ++sends;
    }
    deadline.tv_nsec += kFrameNs;
    if (deadline.tv_nsec >= 1'000'000'000L) {
      deadline.tv_nsec -= 1'000'000'000L;
      ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  }
  std::printf("%f %f %ld %lld\n", CpuSeconds() - cpu,
              std::chrono::duration<double>(Clock::now() - start).count(), frames, sends);
  std::fflush(stdout);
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
  // Of those, the automation socket's own thread, in this process while it runs: what the
  // clients' lines cost there is then told apart from what they cost the window's thread.
  double connectionsSeconds = 0;
};

// The CPU time of this process's thread named `name` (the first 15 bytes), 0 where none runs.
double OwnThreadSeconds(const std::string& name) {
  double seconds = 0;
  DIR* folder = opendir("/proc/self/task");
  if (folder == nullptr) {
    return 0;
  }
  while (const dirent* entry = readdir(folder)) {
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::string comm;
    long long runNs = 0;
    if (entry->d_name[0] != '.' && std::getline(std::ifstream(task + "/comm"), comm) &&
        comm == name.substr(0, 15) && std::ifstream(task + "/schedstat") >> runNs) {
      seconds += static_cast<double>(runNs) / 1e9;
    }
  }
  closedir(folder);
  return seconds;
}

// Reads a process's Usage, all its threads, also those that have ended meanwhile. This process's
// own comes from getrusage(), which keeps what ended threads used; another's from /proc, where a
// thread's figures leave with it, so that the meter keeps each thread's last reading: read it
// often enough to catch a short-lived thread at work.
class Meter {
 public:
  explicit Meter(pid_t pid) : pid_(pid) {}
  bool OwnProcess() const { return pid_ == getpid(); }

  Usage Read() {
    if (OwnProcess()) {
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      return {.cpuSeconds = CpuSeconds(),
              .switches = usage.ru_nvcsw + usage.ru_nivcsw,
              .connectionsSeconds = OwnThreadSeconds(app::AutomationServer::kThreadName)};
    }
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    if (DIR* folder = opendir(tasks.c_str()); folder != nullptr) {
      while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.') {
          ReadThread(tasks + "/" + entry->d_name, threads_[entry->d_name]);
        }
      }
      closedir(folder);
    }
    Usage total;
    for (const auto& [thread, usage] : threads_) {
      total.cpuSeconds += usage.cpuSeconds;
      total.switches += usage.switches;
    }
    return total;
  }

 private:
  // Leaves `usage` as it was where the thread has ended.
  static void ReadThread(const std::string& task, Usage& usage) {
    std::ifstream schedstat(task + "/schedstat");
    long long runNs = 0;
    if (!(schedstat >> runNs)) {
      return;
    }
    std::ifstream status(task + "/status");
    long long switches = 0;
    for (std::string line; std::getline(status, line);) {
      long long n = 0;
      if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %lld", &n) == 1 ||
          std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %lld", &n) == 1) {
        switches += n;
      }
    }
    usage = {.cpuSeconds = static_cast<double>(runNs) / 1e9, .switches = switches};
  }

  pid_t pid_;
  std::map<std::string, Usage> threads_;  // by thread id
};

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

// Seconds after a candidate holds the port.
struct Window {
  double from;
  double to;
};

struct Span {
  double cpuShare = 0;
  double xShare = 0;
  double wakeupsPerSecond = 0;
  double connectionsShare = 0;  // the part of cpuShare on the automation socket's thread
};

// One candidate in one round.
struct Run {
  Span early;
  std::optional<Span> steady;  // where its view grows
  // From the first second to the end of the early span, so that a burst of wake-ups soon after
  // connecting counts in full.
  double wakeupsFromFirstSecond = 0;
  double framesPerSecond = -1;  // negative where it cannot tell
};

// What takes the port and handles the stream, measured by Measure() whatever it is.
class Candidate {
 public:
  // `grows`: its view grows as it runs (a log, a chart's history, a terminal's scroll-back), so
  // that its cost may change; it is measured steady as well as early.
  Candidate(std::string name, bool grows) : name_(std::move(name)), grows_(grows) {}
  virtual ~Candidate() = default;
  Candidate(const Candidate&) = delete;
  Candidate& operator=(const Candidate&) = delete;

  const std::string& Name() const { return name_; }
  bool Grows() const { return grows_; }

  // Starts it afresh and lets it take the port, for at least `seconds`; empty once it holds the
  // port, else why not.
  virtual std::string Start(double seconds) = 0;
  virtual pid_t Pid() const = 0;
  // Whether it shows a window, which must be mapped and viewable throughout.
  virtual bool Windowed() const { return true; }
  // The frames it has taken in so far; negative where it cannot tell while it runs.
  virtual long long Frames() const { return -1; }
  // Ends it, also after a failed Start, and gives the port back; empty when all went well
  // meanwhile, else what did not.
  virtual std::string Stop() = 0;
  // Its frames per second over its whole run, where it tells them only at its end; negative
  // otherwise.
  virtual double ReportedFramesPerSecond() const { return -1; }

 private:
  std::string name_;
  bool grows_;
};

// The program (app::Program, in this process) with one page shown; with `subscribers` zero or
// more, its automation socket is open with that many clients on every frame. Made anew for each
// run, as the terminals are, so that no run inherits an earlier one's log or chart.
class ProgramPage final : public Candidate {
 public:
  using Page = std::function<QWidget*(window::TForm1&)>;
  ProgramPage(std::string name, bool grows, Page page, std::string port, int subscribers = -1)
      : Candidate(std::move(name), grows),
        page_(std::move(page)),
        port_(std::move(port)),
        subscribers_(subscribers) {}

  std::string Start(double) override {
    program_.emplace();
    window::TForm1& form = program_->Form1;
    if (subscribers_ >= 0) {
      server_ = std::make_unique<app::AutomationServer>(form);
      if (std::string why = server_->Listen(); !why.empty()) {
        return why;
      }
      const std::string path = server_->Where().toStdString();
      for (int i = 0; i < subscribers_; ++i) {
        clients_.push_back(
            std::make_unique<Child>(Spawn({"/proc/self/exe", kSubscribeFlag, path}, -1, -1)));
      }
      if (!RunUntil([this] { return Served(); }, 5s)) {
        return std::to_string(server_->Clients()) + " of " + std::to_string(subscribers_) +
               " subscribers connected";
      }
    }
    form.show();
    form.PageControl1->setCurrentWidget(page_(form));
    form.cbComm->setEditText(QString::fromStdString(port_));
    form.Button2Click();
    return window::Tag(form.Button2) == 1 ? "" : "it did not reach the simulator";
  }
  pid_t Pid() const override { return getpid(); }
  // Every accepted frame adds its dump line to the log, and nothing else does while all is well.
  long long Frames() const override {
    return program_ ? static_cast<long long>(program_->Form1.ListBox1->Count()) : -1;
  }
  std::string Stop() override {
    std::string why;
    if (program_) {
      window::TForm1& form = program_->Form1;
      if (window::Tag(form.Button2) != 1) {
        why = "it lost the simulator";
      } else {
        if (!Served()) {
          why = std::to_string(server_->Clients()) + " of " + std::to_string(subscribers_) +
                " subscribers stayed";
        }
        form.Button2Click();
      }
    }
    clients_.clear();
    server_.reset();  // before the window it serves
    program_.reset();
    RunEventLoop(100ms);
    return why;
  }

 private:
  bool Served() const {
    return !server_ || server_->Clients() == static_cast<std::size_t>(subscribers_);
  }

  Page page_;
  std::string port_;
  int subscribers_;
  std::optional<app::Program> program_;
  std::unique_ptr<app::AutomationServer> server_;
  std::vector<std::unique_ptr<Child>> clients_;
};

// A floor in a process of its own, given the seconds it is to run; it prints "CPU_SECONDS
// WALL_SECONDS UNITS WAKEUPS" at its end, `unitsPerFrame` units for each frame it handled.
class Floor final : public Candidate {
 public:
  using Command = std::function<std::vector<std::string>(const std::string& seconds)>;
  Floor(std::string name, Command command, bool windowed, double unitsPerFrame)
      : Candidate(std::move(name), false),
        command_(std::move(command)),
        windowed_(windowed),
        unitsPerFrame_(unitsPerFrame) {}

  std::string Start(double seconds) override {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      return std::strerror(errno);
    }
    process_ = Child(Spawn(command_(std::to_string(seconds)), -1, out[1]));
    close(out[1]);
    output_ = out[0];
    return process_.Running() ? "" : "it did not start";
  }
  pid_t Pid() const override { return process_.Pid(); }
  bool Windowed() const override { return windowed_; }
  std::string Stop() override {
    std::string text;
    char buffer[256];
    for (ssize_t n; output_ >= 0 && (n = read(output_, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    if (output_ >= 0) {
      close(output_);
      output_ = -1;
    }
    double cpu = 0;
    double wall = 0;
    double units = 0;
    long long wakeups = 0;
    if (process_.Wait() != 0 ||
        std::sscanf(text.c_str(), "%lf %lf %lf %lld", &cpu, &wall, &units, &wakeups) != 4 ||
        units <= 0 || wall <= 0) {
      return "it failed or handled nothing";
    }
    framesPerSecond_ = units / unitsPerFrame_ / wall;
    return "";
  }
  double ReportedFramesPerSecond() const override { return framesPerSecond_; }

 private:
  Command command_;
  bool windowed_;
  double unitsPerFrame_;
  Child process_;
  int output_ = -1;
  double framesPerSecond_ = -1;
};

// A serial terminal (cutecom or gtkterm) on the port, its window shown and the port open.
class SerialTerminal final : public Candidate {
 public:
  SerialTerminal(std::string name, std::string port, std::string home)
      : Candidate(std::move(name), true), port_(std::move(port)), home_(std::move(home)) {}

  std::string Start(double) override {
    TerminalEnvironment environment(home_);
    WriteTerminalSettings(home_, port_);
    if (Name() == "cutecom") {
      process_ = Child(Spawn({"cutecom"}, -1, -1, -1, environment.Get()));
    } else {
      process_ =
          Child(Spawn({"gtkterm", "-p", port_, "-s", "9600"}, -1, -1, -1, environment.Get()));
    }
    const pid_t pid = process_.Pid();
    if (!RunUntil([&] { return ShowsWindow(pid); }, 10s)) {
      return "it showed no window";
    }
    if (Name() == "cutecom") {
      // The Open button, at the left of its connection bar.
      const std::string windows =
          Output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
      Output({"xdotool", "mousemove", "--window", windows.substr(0, windows.find('\n')), "50", "43",
              "click", "1"});
    }
    return RunUntil([&] { return HoldsPort(pid, port_); }, 5s) ? ""
                                                               : "it did not keep the port open";
  }
  pid_t Pid() const override { return process_.Pid(); }
  std::string Stop() override {
    const bool held = process_.Running() && HoldsPort(process_.Pid(), port_);
    process_.Stop();
    return held ? "" : "it let go of the port";
  }

 private:
  std::string port_;
  std::string home_;
  Child process_;
};

// Runs the event loop until `deadline`.
void RunEventLoopUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left > 0ms) {
    RunEventLoop(left);
  }
}

// One run of `candidate`, while this process's event loop runs: its usage and the X server's at
// marks counted from the moment it holds the port, its window checked before the first span and
// after the last. Says why on standard error when it fails.
std::optional<Run> Measure(Candidate& candidate, pid_t xServer, Window early, Window steady) {
  struct Mark {
    Usage self;
    Usage x;
    long long frames = -1;
    Clock::time_point at;
  };
  const double end = candidate.Grows() ? steady.to : early.to;
  std::map<double, Mark> marks;
  for (const double t : {kFirstSecond, early.from, early.to, steady.from, steady.to}) {
    if (t <= end) {
      marks[t] = {};
    }
  }
  const std::string started = candidate.Start(end + kFloorMargin);
  const auto zero = Clock::now();
  std::string failure = started;
  Meter self(candidate.Pid());
  Meter x(xServer);
  // The X server's threads stay; another process's are read five times a second, this one's
  // need not be (and reading them would add to its figures).
  QTimer watch;
  watch.setInterval(200ms);
  QObject::connect(&watch, &QTimer::timeout, [&self] { self.Read(); });
  if (!self.OwnProcess()) {
    watch.start();
  }
  const auto shown = [&] {
    if (candidate.Windowed() && !ShowsWindow(candidate.Pid())) {
      failure = "its window is not on the screen; the screen has:\n" +
                Output({"xwininfo", "-root", "-tree"});
    }
    return failure.empty();
  };
  for (auto& [t, mark] : marks) {
    if (!failure.empty()) {
      break;
    }
    RunEventLoopUntil(
        zero + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
    if (t == early.from && !shown()) {
      break;
    }
    mark = {self.Read(), x.Read(), candidate.Frames(), Clock::now()};
    if (t == end) {
      shown();
    }
  }
  const std::string stopped = candidate.Stop();
  if (failure.empty()) {
    failure = stopped;
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "cpu_bench: %s: %s\n", candidate.Name().c_str(), failure.c_str());
    return std::nullopt;
  }

  const auto seconds = [&](double from, double to) {
    return std::chrono::duration<double>(marks[to].at - marks[from].at).count();
  };
  const auto span = [&](Window w) {
    const double wall = seconds(w.from, w.to);
    return Span{
        .cpuShare = (marks[w.to].self.cpuSeconds - marks[w.from].self.cpuSeconds) / wall,
        .xShare = (marks[w.to].x.cpuSeconds - marks[w.from].x.cpuSeconds) / wall,
        .wakeupsPerSecond =
            static_cast<double>(marks[w.to].self.switches - marks[w.from].self.switches) / wall,
        .connectionsShare =
            (marks[w.to].self.connectionsSeconds - marks[w.from].self.connectionsSeconds) / wall};
  };
  Run run{.early = span(early),
          .steady = std::nullopt,
          .wakeupsFromFirstSecond = span({kFirstSecond, early.to}).wakeupsPerSecond,
          .framesPerSecond = candidate.ReportedFramesPerSecond()};
  if (candidate.Grows()) {
    run.steady = span(steady);
  }
  if (marks[end].frames >= 0) {
    run.framesPerSecond = static_cast<double>(marks[end].frames - marks[early.from].frames) /
                          seconds(early.from, end);
  }
  return run;
}

struct Row {
  std::unique_ptr<Candidate> candidate;
  bool fed = true;  // whether the feeder runs meanwhile
  std::vector<Run> runs;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "median [min-max]", each scaled and printed with `format`.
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

// A figure of each round.
std::vector<double> PerRound(const Row& row, const std::function<double(const Run&)>& figure) {
  std::vector<double> values;
  for (const Run& run : row.runs) {
    values.push_back(figure(run));
  }
  return values;
}

// One figure of each round over the same figure of `base`'s round.
std::vector<double> Ratios(const Row& row, const Row& base,
                           const std::function<double(const Run&)>& figure) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < row.runs.size() && i < base.runs.size(); ++i) {
    ratios.push_back(figure(row.runs[i]) / figure(base.runs[i]));
  }
  return ratios;
}

// A figure early or steady: where a candidate's view does not grow, its early figure stands
// for its steady one.
double EarlyCpu(const Run& run) {
  return run.early.cpuShare;
}
double SteadyCpu(const Run& run) {
  return run.steady ? run.steady->cpuShare : run.early.cpuShare;
}
double WakeupsFromFirstSecond(const Run& run) {
  return run.wakeupsFromFirstSecond;
}
double SteadyWakeups(const Run& run) {
  return run.steady ? run.steady->wakeupsPerSecond : run.early.wakeupsPerSecond;
}

// Which candidates a run measures.
enum class Selection { kAll, kPages, kAutomation };

struct Options {
  Selection selection = Selection::kAll;
  int rounds = 3;
  Window early{3, 11};
  Window steady{30, 45};
};

// Empty when the arguments are good, else what is wrong with them.
std::string ParseOptions(int argc, char** argv, Options& options) {
  const auto number = [&](int i, double& value) {
    char* end = nullptr;
    value = i < argc ? std::strtod(argv[i], &end) : 0;
    return i < argc && end != argv[i] && *end == '\0';
  };
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    Window* span = option == "--early"    ? &options.early
                   : option == "--steady" ? &options.steady
                                          : nullptr;
    double rounds = 0;
    if (option == "--pages") {
      options.selection = Selection::kPages;
    } else if (option == "--subscribers") {
      options.selection = Selection::kAutomation;
    } else if (option == "--rounds" && number(++i, rounds) && rounds >= 1) {
      options.rounds = static_cast<int>(rounds);
    } else if (span != nullptr && number(i + 1, span->from) && number(i + 2, span->to)) {
      i += 2;
    } else {
      return "unknown or incomplete option: " + option;
    }
  }
  if (options.early.from < kFirstSecond || options.early.to <= options.early.from ||
      options.steady.from < options.early.from || options.steady.to <= options.steady.from ||
      options.steady.to < options.early.to) {
    return "the spans must run forward, the early one from 1 s on and the steady one no sooner";
  }
  return {};
}

// The candidates in the order of a round, and those the ratios and targets name.
struct Candidates {
  std::deque<Row> rows;  // a deque, so that the pointers below stay valid as it grows
  const Row* log = nullptr;
  const Row* inOut = nullptr;
  const Row* plot = nullptr;
  const Row* paintFloor = nullptr;
  const Row* editFloor = nullptr;
  const Row* cutecom = nullptr;  // null where it is left out
  // Null with --pages; with --subscribers, only these are set.
  const Row* listening = nullptr;
  const Row* subscribed = nullptr;
  const Row* sendFloor = nullptr;
};

Candidates MakeCandidates(Selection selection, const std::string& port, const std::string& home) {
  Candidates all;
  const auto add = [&all](std::unique_ptr<Candidate> candidate, bool fed = true) {
    return &all.rows.emplace_back(Row{std::move(candidate), fed, {}});
  };
  const auto page = [&](const char* name, bool grows, ProgramPage::Page shown,
                        int subscribers = -1) {
    return std::make_unique<ProgramPage>(name, grows, std::move(shown), port, subscribers);
  };
  const auto floor = [&](const char* name, const char* program, const char* mode) {
    return std::make_unique<Floor>(
        name,
        [=](const std::string& seconds) {
          std::vector<std::string> command = {program, port, seconds};
          if (mode != nullptr) {
            command.emplace_back(mode);
          }
          return command;
        },
        mode != nullptr, static_cast<double>(device::protocol::kFrameSize));
  };
  // Null, with a line that says why, where the terminal is not installed or does not take the
  // port.
  const auto addTerminal = [&](const char* name) -> const Row* {
    auto candidate = std::make_unique<SerialTerminal>(name, port, home);
    std::string failure = OnPath(name) ? candidate->Start(0) : "not installed";
    if (const std::string stopped = candidate->Stop(); failure.empty()) {
      failure = stopped;
    }
    if (!failure.empty()) {
      std::printf("(%s left out: %s)\n", name, failure.c_str());
      return nullptr;
    }
    return add(std::move(candidate));
  };
  const auto logPage = [](window::TForm1& f) -> QWidget* { return f.TabSheet1; };
  const auto inOutPage = [](window::TForm1& f) -> QWidget* { return f.TabSheet2; };
  const auto plotPage = [](window::TForm1& f) -> QWidget* { return f.TabSheet3; };

  // Each page next to what its ratios are taken over, so that a drift of the machine's pace
  // within a round falls on both alike: the In/Out page beside the edit floor, cutecom between
  // the Log and the Plot page.
  const bool everything = selection == Selection::kAll;
  if (selection != Selection::kAutomation) {
    all.inOut = add(page("vantorel, In/Out page", true, inOutPage));
    all.editFloor = add(floor("Qt floor, an edit set", VANTOREL_QT_FLOOR, "edit"));
    all.paintFloor = add(floor("Qt floor, a widget painted", VANTOREL_QT_FLOOR, "paint"));
    if (everything) {
      add(floor("ready floor (ready_floor)", VANTOREL_READY_FLOOR, nullptr));
      add(floor("poll floor (poll_floor, 1 ms)", VANTOREL_POLL_FLOOR, nullptr));
    }
    all.log = add(page("vantorel, Log page", true, logPage));
    all.cutecom = addTerminal("cutecom");
    all.plot = add(page("vantorel, Plot page", true, plotPage));
  }
  if (everything) {
    addTerminal("gtkterm");
  }
  if (selection != Selection::kPages) {
    all.listening = add(page("vantorel, In/Out page, socket open", false, inOutPage, 0));
    all.subscribed =
        add(page("vantorel, In/Out page, ten subscribers", false, inOutPage, kSubscribers));
    all.sendFloor = add(std::make_unique<Floor>(
        "send floor (ten bare readers)",
        [](const std::string& seconds) {
          return std::vector<std::string>{"/proc/self/exe", kSendFloorFlag, seconds};
        },
        false, 1.0));
  }
  if (everything) {
    add(page("vantorel, In/Out page, box's scenario", false, inOutPage), false);
  }
  return all;
}

std::string SpanName(Window w) {
  char text[32];
  std::snprintf(text, sizeof text, "%g-%g s", w.from, w.to);
  return text;
}

void PrintFigures(const std::deque<Row>& rows, const Options& options) {
  const std::string early = SpanName(options.early);
  const std::string steady = SpanName(options.steady);
  const std::string first = SpanName({kFirstSecond, options.early.to});
  std::printf(
      "CPU while connected to vantorel-boxsim at 50.5 frames/s, on Xvfb; %d rounds, median "
      "[min-max]. CPU as %% of one core; spans counted from the moment the candidate holds the "
      "port, steady only where its view grows:\n",
      options.rounds);
  struct Column {
    std::string header;
    double scale;
    const char* format;
    std::function<std::optional<double>(const Run&)> figure;  // empty where not measured
  };
  const auto steadyOf = [](double Span::*field) {
    return [field](const Run& r) {
      return r.steady ? std::optional((*r.steady).*field) : std::nullopt;
    };
  };
  const Column columns[] = {
      {"CPU " + early, 100, "%.2f", [](const Run& r) { return r.early.cpuShare; }},
      {"CPU " + steady, 100, "%.2f", steadyOf(&Span::cpuShare)},
      {"X server " + early, 100, "%.2f", [](const Run& r) { return r.early.xShare; }},
      {"X server " + steady, 100, "%.2f", steadyOf(&Span::xShare)},
      {"wake-ups/s " + first, 1, "%.0f", [](const Run& r) { return r.wakeupsFromFirstSecond; }},
      {"wake-ups/s " + steady, 1, "%.0f", steadyOf(&Span::wakeupsPerSecond)},
      {"frames/s", 1, "%.1f",
       [](const Run& r) {
         return r.framesPerSecond < 0 ? std::nullopt : std::optional(r.framesPerSecond);
       }},
  };
  std::printf("  %-40s", "");
  for (const Column& column : columns) {
    std::printf(" %-19s", column.header.c_str());
  }
  std::printf("\n");
  for (const Row& row : rows) {
    std::printf("  %-40s", row.candidate->Name().c_str());
    for (const Column& column : columns) {
      std::vector<double> values;
      for (const Run& run : row.runs) {
        if (const std::optional<double> value = column.figure(run)) {
          values.push_back(*value);
        }
      }
      std::printf(" %-19s", values.size() == row.runs.size()
                                ? Figure(values, column.scale, column.format).c_str()
                                : "");
    }
    std::printf("\n");
  }
}

// Each page's CPU over its bases', span by span.
void PrintRatios(const Candidates& all, const Options& options) {
  if (all.inOut == nullptr) {
    return;
  }
  std::printf(
      "\nEach page's CPU over the same round's, median [min-max] (the floors' views do not grow: "
      "their %s share stands for steady):\n",
      SpanName(options.early).c_str());
  std::vector<const Row*> bases = {all.paintFloor, all.editFloor};
  if (all.cutecom != nullptr) {
    bases.insert(bases.begin(), all.cutecom);
  }
  std::printf("  %-34s", "");
  for (const Row* base : bases) {
    std::printf(" %-28s", base->candidate->Name().c_str());
  }
  std::printf("\n");
  for (const Row* row : {all.log, all.inOut, all.plot}) {
    for (const auto& [span, figure] :
         {std::pair{options.early, &EarlyCpu}, std::pair{options.steady, &SteadyCpu}}) {
      std::printf("  %-34s", (row->candidate->Name() + ", " + SpanName(span)).c_str());
      for (const Row* base : bases) {
        std::printf(" %-28s", Figure(Ratios(*row, *base, figure), 1, "%.2f").c_str());
      }
      std::printf("\n");
    }
  }
}

// One target's line: what it asks, the figure of each round, and whether the median meets it.
void PrintTarget(const std::string& what, double target, const std::vector<double>& values,
                 const char* format = "%.2f") {
  std::printf("  %-64s %-22s %s\n", what.c_str(), Figure(values, 1, format).c_str(),
              Median(values) <= target ? "met" : "missed");
}

// The pages' targets: CPU against cutecom and the edit floor, and wake-ups.
void PrintPageTargets(const Candidates& all, const Options& options) {
  const std::pair<Window, double (*)(const Run&)> spans[] = {{options.early, &EarlyCpu},
                                                             {options.steady, &SteadyCpu}};
  char what[128];
  for (const Row* row : {all.log, all.plot}) {
    for (const auto& [span, figure] : spans) {
      std::snprintf(what, sizeof what, "%s, CPU %s, at most %.1fx cutecom's",
                    row->candidate->Name().c_str(), SpanName(span).c_str(), kTargetOfCutecom);
      if (all.cutecom != nullptr) {
        PrintTarget(what, kTargetOfCutecom, Ratios(*row, *all.cutecom, figure));
      } else {
        std::printf("  %-64s not measured: cutecom left out\n", what);
      }
    }
  }
  for (const auto& [span, figure] : spans) {
    std::snprintf(what, sizeof what, "%s, CPU %s, at most %.1fx the edit floor's",
                  all.inOut->candidate->Name().c_str(), SpanName(span).c_str(), kTargetOfEditFloor);
    PrintTarget(what, kTargetOfEditFloor, Ratios(*all.inOut, *all.editFloor, figure));
  }
  for (const Row* row : {all.log, all.inOut, all.plot}) {
    for (const auto& [span, figure] :
         {std::pair{Window{kFirstSecond, options.early.to}, &WakeupsFromFirstSecond},
          std::pair{options.steady, &SteadyWakeups}}) {
      std::snprintf(what, sizeof what, "%s, wake-ups/s %s, at most %.0f",
                    row->candidate->Name().c_str(), SpanName(span).c_str(), kTargetWakeups);
      PrintTarget(what, kTargetWakeups, PerRound(*row, figure), "%.0f");
    }
  }
}

void PrintTargets(const Candidates& all, const Options& options) {
  std::printf("\nTargets, median [min-max] of the rounds:\n");
  if (all.inOut != nullptr) {
    PrintPageTargets(all, options);
  }
  if (all.subscribed == nullptr) {
    return;
  }
  // What the ten cost the program beyond the open socket, over what the send floor costs.
  std::vector<double> extra;
  std::vector<double> ratios;
  char what[128];
  for (std::size_t i = 0; i < all.subscribed->runs.size(); ++i) {
    extra.push_back(EarlyCpu(all.subscribed->runs[i]) - EarlyCpu(all.listening->runs[i]));
    ratios.push_back(extra.back() / EarlyCpu(all.sendFloor->runs[i]));
  }
  std::snprintf(what, sizeof what, "ten subscribers, CPU %s, at most %.1fx ten bare readers'",
                SpanName(options.early).c_str(), kTargetOfBareReaders);
  PrintTarget(what, kTargetOfBareReaders, ratios);
  std::printf(
      "    (ten subscribers cost the program %s%% of one core beyond the open socket; the send "
      "floor, the same lines to ten bare readers, %s%%)\n",
      Figure(extra, 100, "%.2f").c_str(),
      Figure(PerRound(*all.sendFloor, EarlyCpu), 100, "%.2f").c_str());
  // Of that, the connections thread's own part, read directly rather than as the difference of
  // two runs; the rest is on the program's other threads, the window's above all (the lines made,
  // and written while nothing waits for their client).
  std::vector<double> own;
  std::vector<double> rest;
  for (std::size_t i = 0; i < all.subscribed->runs.size(); ++i) {
    own.push_back(all.subscribed->runs[i].early.connectionsShare);
    rest.push_back(extra[i] - own.back());
  }
  std::printf(
      "    (of that, on the connections thread %s%%; on the program's other threads %s%%)\n",
      Figure(own, 100, "%.2f").c_str(), Figure(rest, 100, "%.2f").c_str());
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
    return SendFloor(std::atof(argv[2]));
  }
  Options options;
  if (const std::string why = ParseOptions(argc, argv, options); !why.empty()) {
    std::fprintf(
        stderr,
        "cpu_bench: %s\nusage: cpu_bench [--pages | --subscribers] [--rounds N] [--early FROM TO] "
        "[--steady FROM TO]\n",
        why.c_str());
    return 2;
  }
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
  // The automation socket's folder; the terminals are given one of their own.
  const std::string runtime = scratch.Path() + "/runtime";
  mkdir(runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  Simulator simulator;
  if (!simulator.Running()) {
    std::fprintf(stderr, "cpu_bench: %s did not start\n", VANTOREL_BOXSIM);
    return 1;
  }
  app::PrepareDisplay();
  QApplication application(argc, argv);
  Child feeder;
  const auto feed = [&](bool on) {
    if (on && !feeder.Running()) {
      feeder = Child(Spawn({"/proc/self/exe", kFeedFlag}, -1, simulator.Console()));
    } else if (!on) {
      feeder.Stop();
    }
    return feeder.Running() == on;
  };

  // The program's Connect wakes the box, also for the floors and the terminals, which send no
  // greeting; a Disconnect leaves it awake.
  Candidates all = MakeCandidates(options.selection, simulator.Port(), scratch.Path());
  const auto start = Clock::now();
  for (int round = 0; round < options.rounds; ++round) {
    for (Row& row : all.rows) {
      if (!feed(row.fed)) {
        std::fprintf(stderr, "cpu_bench: the feeder did not start\n");
        return 1;
      }
      const std::optional<Run> run =
          Measure(*row.candidate, x.Pid(), options.early, options.steady);
      if (!run) {
        return 1;
      }
      row.runs.push_back(*run);
    }
    std::fprintf(stderr, "cpu_bench: round %d of %d done after %.0f s\n", round + 1, options.rounds,
                 std::chrono::duration<double>(Clock::now() - start).count());
  }
  feed(false);

  PrintFigures(all.rows, options);
  PrintRatios(all, options);
  PrintTargets(all, options);
  return 0;
}
