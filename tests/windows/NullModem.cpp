// SPDX-License-Identifier: GPL-3.0-or-later
// null_modem LINK_A LINK_B -- COMMAND [ARG...]
//
// A null-modem cable between two pseudo-terminals, for the Windows link test under Wine. It makes
// two pseudo-terminals, points the symbolic links LINK_A and LINK_B at their slave ends (Wine
// names its COM ports by such links in $WINEPREFIX/dosdevices), runs COMMAND, and copies every
// byte written to one end to the other until COMMAND ends. Exits with COMMAND's status.
//
// The cable keeps a descriptor of each slave open: without one, a master reads EIO whenever the
// program under test has closed its port, and the bytes of its next open would be lost. Both
// slaves are raw, as a real serial port is; the program under test may still change their
// settings.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct End {
  int master = -1;
  int slave = -1;
  std::string link;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "null_modem: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(125);
}

End MakeEnd(const std::string& link) {
  End end;
  end.link = link;
  end.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (end.master < 0 || ::grantpt(end.master) != 0 || ::unlockpt(end.master) != 0) {
    Fail("posix_openpt");
  }
  std::array<char, 128> name{};
  if (::ptsname_r(end.master, name.data(), name.size()) != 0) {
    Fail("ptsname_r");
  }
  end.slave = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (end.slave < 0 || ::tcgetattr(end.slave, &raw) != 0) {
    Fail(name.data());
  }
  ::cfmakeraw(&raw);
  if (::tcsetattr(end.slave, TCSANOW, &raw) != 0) {
    Fail("tcsetattr");
  }
  if ((::unlink(link.c_str()) != 0 && errno != ENOENT) ||
      ::symlink(name.data(), link.c_str()) != 0) {
    Fail(link);
  }
  return end;
}

// Copies what has arrived at `from` to `to`; false when either end has failed.
bool Copy(const End& from, const End& to) {
  std::array<char, 512> chunk;
  const ssize_t count = ::read(from.master, chunk.data(), chunk.size());
  if (count < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  for (ssize_t done = 0; done < count;) {
    const ssize_t written =
        ::write(to.master, chunk.data() + done, static_cast<std::size_t>(count - done));
    if (written < 0 && errno != EINTR) {
      return false;
    }
    done += written > 0 ? written : 0;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::string(argv[3]) != "--") {
    std::fprintf(stderr, "usage: null_modem LINK_A LINK_B -- COMMAND [ARG...]\n");
    return 2;
  }
  const std::array<End, 2> ends = {MakeEnd(argv[1]), MakeEnd(argv[2])};

  const pid_t child = ::fork();
  if (child < 0) {
    Fail("fork");
  }
  if (child == 0) {
    ::execvp(argv[4], argv + 4);
    Fail(argv[4]);
  }

  // Polling with a short time-out doubles as the check whether the command has ended.
  std::array<pollfd, 2> ready = {{{.fd = ends[0].master, .events = POLLIN, .revents = 0},
                                  {.fd = ends[1].master, .events = POLLIN, .revents = 0}}};
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (::poll(ready.data(), ready.size(), 20) <= 0) {
      continue;
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ready[i].revents == 0) {
        continue;
      }
      // A broken end is left out of the poll; the test then fails on the bytes it misses.
      if ((ready[i].revents & POLLIN) == 0 || !Copy(ends[i], ends[1 - i])) {
        std::fprintf(stderr, "null_modem: the cable broke at %s\n", ends[i].link.c_str());
        ready[i].fd = -1;
      }
    }
  }

  for (const End& end : ends) {
    ::unlink(end.link.c_str());
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
