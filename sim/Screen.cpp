// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Screen.h"

#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

constexpr const char* kPrompt = "> ";
// Clears the line the cursor is on and goes up to the status line above it, cleared too.
constexpr const char* kBackToStatus = "\r\033[K\033[A\r\033[K";

// Readline's callback interface hands each finished line to a plain function; these carry them
// out of it for the one Read() that is running.
std::vector<std::string>* finishedLines = nullptr;
bool inputEnded = false;

void TakeLine(char* line) {
  if (line == nullptr) {
    inputEnded = true;
    return;
  }
  if (*line != '\0') {
    add_history(line);
  }
  finishedLines->emplace_back(line);
  std::free(line);  // readline's lines come from malloc
  // Readline has moved below the finished line; the prompt comes back on that line, right under
  // the status line, and the line itself is shown with the news.
  std::fputs("\033[A\r\033[K", rl_outstream);
}

}  // namespace

Screen::Screen()
    : terminal_(::isatty(STDOUT_FILENO) == 1), editing_(terminal_ && ::isatty(STDIN_FILENO) == 1) {
  if (editing_) {
    // The simulator takes its signals through a descriptor, and readline must not take them.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_readline_name = "vantorel-boxsim";
  }
}

Screen::~Screen() {
  if (prompting_) {
    rl_clear_visible_line();
    rl_callback_handler_remove();  // gives the terminal its own modes back
  } else if (terminal_ && !status_.empty()) {
    Say("\n");
  }
}

void Say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void Screen::Redisplay() {
  rl_on_new_line();
  rl_redisplay();
}

void Screen::Line(const std::string& text) {
  if (prompting_) {
    rl_clear_visible_line();
    Say("\033[A\r\033[K" + text + "\n" + status_ + "\n");
    Redisplay();
  } else {
    Say(terminal_ && !status_.empty() ? "\r\033[K" + text + "\n" + status_ : text + "\n");
  }
}

void Screen::Status(const std::string& status) {
  if (status == status_) {
    return;
  }
  status_ = status;
  if (prompting_) {
    rl_clear_visible_line();
    Say(kBackToStatus + status_ + "\n");
    Redisplay();
  } else if (editing_) {
    Say(status_ + "\n");
    rl_callback_handler_install(kPrompt, TakeLine);
    prompting_ = true;
  } else {
    Say(terminal_ ? "\r\033[K" + status_ : status_ + "\n");
  }
}

std::optional<std::vector<std::string>> Screen::Read() {
  std::vector<std::string> lines;
  if (editing_) {
    if (prompting_) {
      finishedLines = &lines;
      rl_callback_read_char();
      finishedLines = nullptr;
    }
    if (inputEnded) {
      return std::nullopt;
    }
    for (const std::string& line : lines) {
      Line(kPrompt + line);
    }
    return lines;
  }
  std::array<char, 512> chunk{};
  const ssize_t count = ::read(STDIN_FILENO, chunk.data(), chunk.size());
  if (count <= 0) {
    return std::nullopt;
  }
  typed_.append(chunk.data(), static_cast<std::size_t>(count));
  for (std::size_t end; (end = typed_.find('\n')) != typed_.npos; typed_.erase(0, end + 1)) {
    lines.push_back(typed_.substr(0, end));
  }
  return lines;
}

}  // namespace sim
