// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The box at the far end of the line, for tests and benchmarks: a pseudo-terminal whose slave is
// the port under test and whose master the box holds. A thread hands every byte the port writes
// to a BoxReceiver and, if asked, answers each complete greeting, like a box that wakes up.
//
// The box keeps a slave descriptor of its own open for its whole life. Without one, the master
// reads EIO and polls as hung up whenever the port under test is closed; with it, the tty stays
// open between two opens of the port, and so does its exclusive mode unless the port releases
// it. The box never reads from that descriptor and never changes the tty's settings: the port
// under test finds the pseudo-terminal's defaults (echo, line editing, CR/LF mapping) and must
// undo them itself.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "device/LD70909.h"
#include "tests/support/BoxReceiver.h"

namespace support {

using device::ByteString;

class PtyBox {
 public:
  // Empty answer: a silent box.
  explicit PtyBox(ByteString answer = {});
  ~PtyBox();
  PtyBox(const PtyBox&) = delete;
  PtyBox& operator=(const PtyBox&) = delete;

  // The path to open as the port, such as /dev/pts/3.
  const std::string& SlavePath() const { return slavePath_; }

  ByteString ReadExactly(std::size_t count, std::chrono::milliseconds timeout) {
    return heard_.ReadExactly(count, timeout);
  }
  // Sends bytes to the port; false if they could not all be written within a second.
  bool Write(std::span<const std::uint8_t> bytes);
  // Greetings seen so far.
  int Greetings() const { return heard_.Greetings(); }
  // How fast the box takes what the port writes, in bytes a second: 0 for a box that has stopped
  // reading (the port's buffer fills and stays full), kAsFastAsItCan (the default) for no limit.
  static constexpr std::size_t kAsFastAsItCan = SIZE_MAX;
  void SetDrainRate(std::size_t bytesPerSecond) { drainRate_ = bytesPerSecond; }
  // Bytes the box has taken in all.
  std::size_t Heard() const { return heard_.Heard(); }
  // Hangs up, as a box whose cable is pulled: the port's descriptor is hung up for good. Bytes
  // collected before stay readable.
  void CloseMaster();

 private:
  void Collect();
  bool WriteMaster(std::span<const std::uint8_t> bytes);

  ByteString answer_;
  int master_ = -1;
  int slave_ = -1;
  int stopRead_ = -1;  // the reader thread ends when the other end of this pipe is written
  int stopWrite_ = -1;
  std::string slavePath_;

  std::atomic<std::size_t> drainRate_{kAsFastAsItCan};
  BoxReceiver heard_;
  std::mutex writeMutex_;  // the reader thread answers while a test may write
  std::thread reader_;
};

}  // namespace support
