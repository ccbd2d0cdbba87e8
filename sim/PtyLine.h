// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The box's end of the line: a pseudo-terminal whose slave the port under test opens and whose
// master the box holds. Not thread-safe; sim/Box.h calls it under its lock.
//
// The line keeps a slave descriptor of its own open for as long as the pseudo-terminal lives:
// without one the master reads EIO whenever the port under test is closed. It never changes the
// line's settings; the port under test sets them itself.
//
// A line whose port is closed loses what is sent on it. The line watches the slave for opens and
// closes (inotify) to tell whether anybody holds the port, and drops what is still unread when
// the last holder closes, so a program that connects again never reads stale frames.
//
// Hanging up closes the master for good, like a pulled adapter: the holder's descriptor is hung
// up. Opening again makes a fresh pseudo-terminal; its path may differ from the old one, or be
// the old one again once the system has reused the number.

#include <time.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/Wire.h"

namespace sim {

// The time left from `now` to `deadline`, none when it has passed, as ppoll takes it.
timespec Until(Clock::time_point deadline, Clock::time_point now);

class PtyLine {
 public:
  // Opens the pseudo-terminal; throws std::system_error when it cannot be had.
  PtyLine();
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // A fresh pseudo-terminal after a hang-up; throws std::system_error when it cannot be had.
  void Open();
  void HangUp();
  bool IsOpen() const { return master_ >= 0; }
  const std::string& Path() const { return path_; }

  // For poll(): bytes from the port under test; opens and closes of the slave. -1 while none.
  int DataFd() const { return master_; }
  int WatchFd() const { return watch_; }

  // All bytes that have arrived, at once.
  std::vector<std::uint8_t> Read();
  // Takes note of the opens and closes seen since the last call.
  void WatchHolders();
  // Somebody besides the box holds the slave; always so when opens and closes cannot be seen.
  bool PortHeld() const { return IsOpen() && (watched_ < 0 || holders_ > 0); }
  // Writes all bytes while the port is held, within the time of a frame: the time the write
  // returned, or nothing when it failed or there was nobody to read it.
  std::optional<Clock::time_point> Write(std::span<const std::uint8_t> bytes);

 private:
  void Close();

  int master_ = -1;
  int slave_ = -1;
  int watch_ = -1;    // inotify instance
  int watched_ = -1;  // its watch on the slave; -1: holders unknown, taken as present
  int holders_ = 0;
  std::string path_;
};

}  // namespace sim
