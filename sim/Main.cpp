// SPDX-License-Identifier: GPL-3.0-or-later
// vantorel-boxsim: the Lego Control Box on a pseudo-terminal. Serves until SIGINT, SIGTERM or
// SIGHUP (or "quit" on standard input); see HelpText for everything it does.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "announce/AnnouncedPorts.h"
#include "sim/Box.h"
#include "sim/Console.h"
#include "sim/Options.h"
#include "sim/PortLink.h"
#include "sim/Replay.h"
#include "sim/Screen.h"
#include "vantorel/Version.h"

namespace {

constexpr int kStatusEveryMs = 100;

struct Links {
  sim::PortLink given;
  announce::Announcement announced;
};

void ShowPort(sim::Screen& screen, const std::string& path, const Links& links) {
  screen.Line("Port: " + path);
  if (!links.given.Path().empty()) {
    screen.Line("Link: " + links.given.Path());
  }
  if (!links.announced.Path().empty()) {
    screen.Line("Offered in Vantorel's port box as " + links.announced.Path());
  }
}

// What the console says when the playback has come to the end of the recording `passes` times
// in all.
std::string PlayedLine(const sim::ReplayRequest& replay, int passes) {
  if (!replay.loop) {
    return "Recording played: " + replay.path + "; the box goes on sending its last row";
  }
  return "Recording played " + std::to_string(passes) + (passes == 1 ? " time" : " times") + ": " +
         replay.path + "; starting over";
}

// `played` counts the passes the replay, if any, has finished, on the box's thread.
int Serve(const sim::Options& options, int signals, std::unique_ptr<sim::FrameSource> source,
          const std::atomic<int>& played) {
  // Before the box, so that they outlive its thread, which calls the hang-up hook.
  Links links;
  sim::Box box(options.box, std::move(source));
  sim::Screen screen;
  std::string path = box.Observe().path;
  if (options.link) {
    if (std::string problem = links.given.Create(*options.link, path); !problem.empty()) {
      std::fprintf(stderr, "vantorel-boxsim: %s\n", problem.c_str());
      return 1;
    }
  }
  if (options.announce) {
    if (std::string problem = links.announced.Announce(path); !problem.empty()) {
      screen.Line("Not offered in Vantorel's port box: " + problem);
    }
  }
  // Withdrawn before the terminal's number is free for another program to take.
  box.SetHangUpHook([&links] {
    links.given.Withdraw();
    links.announced.Withdraw();
  });
  ShowPort(screen, path, links);
  if (options.replay) {
    screen.Line("Playing back " + options.replay->path +
                (options.replay->loop ? ", over and over" : ""));
  }

  sim::Console console(box);
  std::array<pollfd, 2> fds = {{{.fd = signals, .events = POLLIN, .revents = 0},
                                {.fd = STDIN_FILENO, .events = POLLIN, .revents = 0}}};
  std::size_t shown = 0;
  int passesShown = 0;
  bool hungUp = false;
  while (!console.QuitRequested()) {
    if (::poll(fds.data(), fds.size(), kStatusEveryMs) > 0) {
      if (fds[0].revents != 0) {
        break;
      }
      if (fds[1].revents != 0) {
        const std::optional<std::vector<std::string>> lines = screen.Read();
        if (!lines && screen.EndOfInputQuits()) {
          break;
        }
        if (!lines) {
          fds[1].fd = -1;  // end of input: no more commands, but serve on
        }
        for (const std::string& line : lines.value_or(std::vector<std::string>())) {
          try {
            if (std::string answer = console.Execute(line); !answer.empty()) {
              screen.Line(answer);
            }
          } catch (const std::exception& error) {
            screen.Line(std::string("resume failed: ") + error.what());
          }
        }
      }
    }
    const sim::Snapshot now = box.Observe();
    for (const sim::Received& item : box.ReceivedSince(shown)) {
      if (std::string line = sim::ReceivedLine(item); !line.empty()) {
        screen.Line(line);
      }
    }
    shown = now.received;
    // Read here rather than said on the box's thread, so that the line does not break into the
    // status line; a short recording looping fast gives one line per look, not one per pass.
    if (const int passes = played.load(); passes != passesShown && options.replay) {
      passesShown = passes;
      screen.Line(PlayedLine(*options.replay, passes));
    }
    // Back from a hang-up on a fresh pseudo-terminal, which may or may not have the old number.
    if (hungUp && !now.hungUp) {
      path = now.path;
      for (const std::string& problem :
           {links.given.Retarget(path), links.announced.Retarget(path)}) {
        if (!problem.empty()) {
          screen.Line("Link not moved: " + problem);
        }
      }
      ShowPort(screen, path, links);
    }
    hungUp = now.hungUp;
    screen.Status(sim::StatusLine(now));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const sim::ParsedOptions parsed =
      sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "vantorel-boxsim: %s\nTry 'vantorel-boxsim --help' for more.\n",
                 parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    sim::Say(sim::HelpText());
    return 0;
  }
  if (parsed.options.version) {
    sim::Say(std::string("vantorel-boxsim ") + vantorel::kVersion + " (commit " +
             vantorel::kCommit + ")\n");
    return 0;
  }
  // Blocked before the box's thread starts, so that the thread inherits the mask and the signals
  // come only through the descriptor; the links are then removed on the way out.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);  // the terminal it runs in was closed
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signals = ::signalfd(-1, &stop, SFD_CLOEXEC);
  if (signals < 0) {
    std::perror("vantorel-boxsim: signalfd");
    return 1;
  }
  std::unique_ptr<sim::FrameSource> source = sim::BuiltInScenario();
  std::atomic<int> played = 0;
  if (parsed.options.replay) {
    // Opened before the port exists: a file that does not start as a recording sends nothing.
    sim::LoadedRecording loaded = sim::LoadRecording(
        *parsed.options.replay,
        [](const std::string& why) {
          std::fprintf(stderr, "vantorel-boxsim: %s; the playback ends at the row before\n",
                       why.c_str());
        },
        [&played] { ++played; });
    if (!loaded.error.empty()) {
      std::fprintf(stderr, "vantorel-boxsim: %s\n", loaded.error.c_str());
      return 1;
    }
    source = std::move(loaded.replay);
  }
  try {
    const int status = Serve(parsed.options, signals, std::move(source), played);
    ::close(signals);
    return status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vantorel-boxsim: %s\n", error.what());
    return 1;
  }
}
