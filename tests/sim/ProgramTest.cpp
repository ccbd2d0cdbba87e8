// SPDX-License-Identifier: GPL-3.0-or-later
// The program vantorel-boxsim as its users meet it: the command line, the port line, the links it
// makes and removes, and how it ends.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "announce/AnnouncedPorts.h"
#include "device/Protocol.h"
#include "platform/SerialPort.h"
#include "record/Recording.h"
#include "tests/sim/Scratch.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"

extern char** environ;

namespace {

using support::PrintTo;

using namespace std::chrono_literals;
using testing::HasSubstr;
namespace fs = std::filesystem;
using support::ScratchFolder;

constexpr auto kGuard = 10s;

enum class Input { Nothing, Pipe, Terminal };

// One run of the program, its output collected. Its standard input is /dev/null, a pipe, or a
// pseudo-terminal that is its standard output too, as when it runs in a terminal window.
class Boxsim {
 public:
  explicit Boxsim(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                  Input input = Input::Nothing) {
    int out[2];
    int err[2];
    int in[2];
    if (input == Input::Terminal) {
      OpenTerminal(out, in);
    } else if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe2");
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input == Input::Nothing) {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    std::vector<std::string> argStore = {VANTOREL_BOXSIM};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore = env;
    for (char** e = environ; *e != nullptr; ++e) {
      envStore.emplace_back(*e);  // the first of two equal names wins
    }
    std::vector<char*> argv;
    for (auto& a : argStore) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envStore) {
      envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, VANTOREL_BOXSIM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    out_ = out[0];
    err_ = err[0];
    in_ = in[1];
    if (spawned != 0) {
      throw std::runtime_error("posix_spawn");
    }
  }
  ~Boxsim() {
    if (status_ < 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    ::close(out_);
    ::close(err_);
    ::close(in_);
  }

  // Output until it holds `text` `times` times, or until the guard runs out or the program ends.
  const std::string& OutputUntil(const std::string& text, int times = 1) {
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    const auto found = [&] {
      int count = 0;
      for (auto at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) {
        ++count;
      }
      return count >= times;
    };
    while (!found() && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{.fd = out_, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 100) > 0) {
        char chunk[512];
        const ssize_t count = ::read(out_, chunk, sizeof chunk);
        if (count <= 0) {
          break;
        }
        output_.append(chunk, static_cast<std::size_t>(count));
      }
    }
    return output_;
  }
  // The value after "<label>: " on a line of the output.
  std::string Field(const std::string& label) {
    const std::string& out = OutputUntil(label + ": ");
    const auto at = out.find(label + ": ");
    if (at == std::string::npos) {
      return {};
    }
    const auto from = at + label.size() + 2;
    const auto end = OutputUntil("\n").find('\n', from);
    return out.substr(from, end - from);
  }
  void Type(const std::string& line) {
    ASSERT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  bool Running() { return status_ < 0 && ::waitpid(pid_, &status_, WNOHANG) == 0; }
  void Signal(int signal) { ::kill(pid_, signal); }
  // The exit status, waiting for it; -1 for a program ended by a signal.
  int Wait() {
    if (status_ < 0) {
      ::waitpid(pid_, &status_, 0);
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  std::string Errors() {
    std::string text;
    char chunk[512];
    ssize_t count = 0;
    while ((count = ::read(err_, chunk, sizeof chunk)) > 0) {
      text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
  }

 private:
  // Both ends of each pair: the program's side is the terminal, the test's the controlling side.
  static void OpenTerminal(int out[2], int in[2]) {
    const int control = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (control < 0 || ::grantpt(control) != 0 || ::unlockpt(control) != 0) {
      throw std::runtime_error("posix_openpt");
    }
    const int terminal = ::open(::ptsname(control), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
      throw std::runtime_error("open the terminal");
    }
    out[0] = control;
    out[1] = terminal;
    in[0] = ::dup(terminal);
    in[1] = ::dup(control);
  }

  pid_t pid_ = -1;
  int status_ = -1;
  int out_ = -1;
  int err_ = -1;
  int in_ = -1;
  std::string output_;
};

struct BadRow {
  const char* what;
  std::vector<std::string> args;
};

class BadCommandLine : public testing::TestWithParam<BadRow> {};

TEST_P(BadCommandLine, EndsWithStatus2AndSaysWhy) {
  Boxsim run(GetParam().args);
  EXPECT_EQ(run.Wait(), 2);
  const std::string errors = run.Errors();
  EXPECT_THAT(errors, HasSubstr("vantorel-boxsim: "));
  EXPECT_THAT(errors, HasSubstr("--help"));
}

INSTANTIATE_TEST_SUITE_P(Options, BadCommandLine,
                         testing::Values(BadRow{"UnknownOption", {"--frobnicate"}},
                                         BadRow{"NotAnOption", {"loud"}},
                                         BadRow{"MissingValue", {"--late-answer"}},
                                         BadRow{"ValueNotANumber", {"--seed", "many"}},
                                         BadRow{"RateAboveOne", {"--stray-rate", "1.5"}},
                                         BadRow{"NegativeDelay", {"--late-answer=-5"}},
                                         BadRow{"NoTimeToSleep", {"--sleep-after", "0"}},
                                         BadRow{"FlagWithValue", {"--manual=yes"}},
                                         BadRow{"SpeedWithoutReplay", {"--speed", "2"}},
                                         BadRow{"NoSpeed", {"--replay", "r.csv", "--speed=0"}}),
                         support::RowName<BadRow>);

TEST(Program, HelpExplainsEveryOptionAndEndsWell) {
  Boxsim run({"--help"});
  const std::string& help = run.OutputUntil("Exit status");
  for (const char* option : {"--link", "--no-announce", "--manual", "--sleep-after", "--replay",
                             "--speed", "--loop", "--no-answer", "--late-answer", "--silence-after",
                             "--hangup-after", "--stray-rate", "--bad-checksum-rate", "--seed"}) {
    EXPECT_THAT(help, HasSubstr(option));
  }
  EXPECT_EQ(run.Wait(), 0);
}

// A recording that does not parse is refused before there is a port: nothing can be sent.
TEST(Program, RefusesARecordingThatDoesNotParse) {
  const ScratchFolder folder;
  const std::string path = (folder.Path() / "run.csv").string();
  std::ofstream(path) << "time,elapsed_ms\n1,2\n";
  Boxsim run({"--no-announce", "--replay", path});
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_THAT(run.Errors(), HasSubstr("vantorel-boxsim: cannot play " + path +
                                      ": line 1: not the header of a recording"));
  EXPECT_THAT(run.OutputUntil("Port: "), testing::Not(HasSubstr("Port: ")));
}

// The recording's first row is the first frame after the answer to the greeting; the console
// says when the recording has been played, and looping, that it starts over.
TEST(Program, PlaysARecordingBack) {
  const ScratchFolder folder;
  const std::string path = (folder.Path() / "run.csv").string();
  record::Row row;
  row.stopButton = true;
  row.inputs[2].value = 800;  // In3: A = 0xC8, B = 0x00
  std::ofstream(path, std::ios::binary) << record::HeaderLine() + record::RowLine(row);
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    std::vector<std::string> arguments = {"--no-announce", "--replay", path};
    if (loop) {
      arguments.emplace_back("--loop");
    }
    Boxsim run(arguments);
    const std::string port = run.Field("Port");
    EXPECT_THAT(run.OutputUntil("Playing back"),
                HasSubstr("Playing back " + path + (loop ? ", over and over\n" : "\n")));

    const int line = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    termios raw{};
    ::tcgetattr(line, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(line, TCSANOW, &raw);
    const auto& greeting = device::protocol::kGreeting;
    ASSERT_EQ(::write(line, greeting.data(), greeting.size()),
              static_cast<ssize_t>(greeting.size()));
    std::string read;
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    while (read.find("$$$") == std::string::npos || read.size() < read.find("$$$") + 3 + 19) {
      pollfd ready{.fd = line, .events = POLLIN, .revents = 0};
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no frame after the answer";
      if (::poll(&ready, 1, 100) > 0) {
        char chunk[256];
        const ssize_t count = ::read(line, chunk, sizeof chunk);
        ASSERT_GT(count, 0);
        read.append(chunk, static_cast<std::size_t>(count));
      }
    }
    ::close(line);
    const std::string frame = read.substr(read.find("$$$") + 3, 19);
    EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x10);
    EXPECT_EQ(static_cast<unsigned char>(frame[6]), 0xC8);
    EXPECT_EQ(static_cast<unsigned char>(frame[7]), 0x00);
    EXPECT_THAT(
        run.OutputUntil("Recording played"),
        HasSubstr(loop ? ": " + path + "; starting over"
                       : "Recording played: " + path + "; the box goes on sending its last row"));
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 0);
  }
}

// Started in the background with nothing on its standard input, as the demo starts it: it serves
// on until stopped, and takes its link away when it goes.
TEST(Program, ServesPastTheEndOfInputAndRemovesItsLinkWhenStopped) {
  const ScratchFolder folder;
  const std::string link = (folder.Path() / "box").string();
  Boxsim run({"--no-announce", "--link", link});
  const std::string port = run.Field("Port");
  ASSERT_THAT(port, testing::StartsWith("/dev/pts/"));
  EXPECT_EQ(run.Field("Link"), link);
  EXPECT_EQ(fs::read_symlink(link).string(), port);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(run.Running());

  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_FALSE(fs::is_symlink(link));
}

TEST(Program, RefusesToReplaceAFileThatIsNoLink) {
  const ScratchFolder folder;
  const fs::path file = folder.Path() / "notes";
  std::ofstream(file) << "keep me";
  Boxsim run({"--no-announce", "--link", file.string()});
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_THAT(run.Errors(), HasSubstr("not a symbolic link"));
  std::string kept;
  std::getline(std::ifstream(file), kept);
  EXPECT_EQ(kept, "keep me");
}

TEST(Program, QuitsOnTheQuitCommand) {
  Boxsim run({"--no-announce"}, {}, Input::Pipe);
  ASSERT_FALSE(run.Field("Port").empty());
  run.Type("frobnicate\npress\nquit\n");
  EXPECT_THAT(run.OutputUntil("not understood"), HasSubstr("not understood: frobnicate"));
  EXPECT_EQ(run.Wait(), 0);
}

// On a terminal the typed line can be edited and earlier lines come back with Up; Ctrl+D ends the
// simulator there, as the demo's console expects.
TEST(Program, EditsTheTypedLineOnATerminalAndEndsAtCtrlD) {
  Boxsim run({"--no-announce"}, {}, Input::Terminal);
  ASSERT_FALSE(run.Field("Port").empty());
  run.OutputUntil("> ");
  run.Type("frob\x7f\x7f\x7f\x7fhelp\r");
  EXPECT_THAT(run.OutputUntil("commands:"), HasSubstr("commands:"));
  run.Type("\x1b[A\r");  // Up: the line before, Enter: run it again
  const std::string& twice = run.OutputUntil("commands:", 2);
  EXPECT_THAT(twice, testing::Not(HasSubstr("not understood")));
  run.Type("\x04");
  EXPECT_EQ(run.Wait(), 0);
}

// Two simulators announce themselves under two names; the window's list shows both, and neither
// once they are gone.
TEST(Program, AnnouncesItsPortForThePortBox) {
  const ScratchFolder runtime;
  const std::string env = "XDG_RUNTIME_DIR=" + runtime.Path().string();
  const std::string folder = (runtime.Path() / "vantorel-ports").string();
  Boxsim first({}, {env});
  const std::string firstPort = first.Field("Port");
  ASSERT_THAT(first.OutputUntil("boxsim\n"), HasSubstr(folder + "/boxsim\n"));
  Boxsim second({}, {env});
  ASSERT_THAT(second.OutputUntil("boxsim-2\n"), HasSubstr(folder + "/boxsim-2\n"));

  const simtest::ScopedEnv same("XDG_RUNTIME_DIR", runtime.Path().string());
  EXPECT_EQ(announce::AnnouncedPorts(),
            (std::vector<std::string>{folder + "/boxsim", folder + "/boxsim-2"}));
  EXPECT_EQ(fs::read_symlink(folder + "/boxsim").string(), firstPort);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

  first.Signal(SIGINT);
  second.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(announce::AnnouncedPorts().empty());
  EXPECT_TRUE(fs::is_empty(folder));
}

// A pseudo-terminal of this test's own, which the system numbers like any other.
class Terminal {
 public:
  Terminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      std::array<char, 128> name{};
      if (::ptsname_r(master_, name.data(), name.size()) == 0) {
        path_ = name.data();
      }
    }
  }
  ~Terminal() { ::close(master_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  const std::string& Path() const { return path_; }

 private:
  int master_;
  std::string path_;
};

// A simulator killed outright leaves its link behind, and the system hands its terminal's number
// to the next program that asks for one: that terminal is not the box, and nobody may be led to
// it.
TEST(Program, AKilledSimulatorsTerminalIsNeitherListedNorOpened) {
  const ScratchFolder runtime;
  const std::string env = "XDG_RUNTIME_DIR=" + runtime.Path().string();
  const std::string link = (runtime.Path() / "vantorel-ports" / "boxsim").string();
  const simtest::ScopedEnv same("XDG_RUNTIME_DIR", runtime.Path().string());
  // The lowest free number is handed out first, but tests running beside this one may take it
  // first: then the round is played again.
  std::string port;
  std::vector<std::unique_ptr<Terminal>> taken;
  for (int round = 0; round < 10 && (taken.empty() || taken.back()->Path() != port); ++round) {
    taken.clear();
    Boxsim killed({}, {env});
    port = killed.Field("Port");
    ASSERT_THAT(killed.OutputUntil("boxsim\n"), HasSubstr(link + "\n"));
    ASSERT_EQ(announce::AnnouncedPorts(), std::vector<std::string>{link});
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait(), -1);
    while (taken.size() < 16 && (taken.empty() || taken.back()->Path() != port)) {
      taken.push_back(std::make_unique<Terminal>());
    }
  }
  ASSERT_EQ(taken.back()->Path(), port) << "the number never came round again";
  ASSERT_EQ(fs::read_symlink(link).string(), port);

  EXPECT_TRUE(announce::AnnouncedPorts().empty());
  const auto serial = platform::CreateSerialPort();
  const auto opened = serial->Open(link);
  EXPECT_FALSE(opened.opened);
  EXPECT_EQ(opened.detail, announce::StaleHint(link));
  // The terminal itself is there to be opened: only the way to it through the link is closed.
  EXPECT_TRUE(serial->Open(port).opened);
  serial->Close();

  // The next simulator clears the stale announcement away and offers its own under the name.
  Boxsim next({}, {env});
  const std::string nextPort = next.Field("Port");
  ASSERT_THAT(next.OutputUntil("boxsim\n"), HasSubstr(link + "\n"));
  EXPECT_EQ(fs::read_symlink(link).string(), nextPort);
  EXPECT_EQ(announce::AnnouncedPorts(), std::vector<std::string>{link});
}

// A hung-up box has closed its terminal, whose number is then free for any program to take: its
// announcement is not listed and its --link is gone, until it resumes on a fresh terminal.
TEST(Program, AHungUpSimulatorIsNotListedUntilItResumes) {
  const ScratchFolder runtime;
  const std::string env = "XDG_RUNTIME_DIR=" + runtime.Path().string();
  const std::string link = (runtime.Path() / "vantorel-ports" / "boxsim").string();
  const std::string given = (runtime.Path() / "given").string();
  const simtest::ScopedEnv same("XDG_RUNTIME_DIR", runtime.Path().string());
  Boxsim run({"--link", given}, {env}, Input::Pipe);
  ASSERT_THAT(run.OutputUntil("boxsim\n"), HasSubstr(link + "\n"));
  ASSERT_EQ(announce::AnnouncedPorts(), std::vector<std::string>{link});
  ASSERT_TRUE(fs::is_symlink(given));

  run.Type("hangup\n");
  ASSERT_THAT(run.OutputUntil("hung up"), HasSubstr("hung up"));
  EXPECT_TRUE(announce::AnnouncedPorts().empty());
  EXPECT_FALSE(platform::CreateSerialPort()->Open(link).opened);
  EXPECT_FALSE(fs::is_symlink(given));

  run.Type("resume\n");
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (announce::AnnouncedPorts().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(announce::AnnouncedPorts(), std::vector<std::string>{link});
  EXPECT_TRUE(platform::CreateSerialPort()->Open(link).opened);
  EXPECT_EQ(fs::read_symlink(given), fs::read_symlink(link));
}

}  // namespace
