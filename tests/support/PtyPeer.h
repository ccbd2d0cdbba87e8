// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The far end of a serial line for tests and benchmarks: a pseudo-terminal whose slave is the
// port under test and whose master this peer holds. A thread collects every byte the port writes
// and, if asked, answers each complete greeting, like a box that wakes up.
//
// The peer keeps a slave descriptor of its own open for its whole life. Without one, the master
// reads EIO and polls as hung up whenever the port under test is closed; with it, the tty stays
// open between two opens of the port, and so does its exclusive mode unless the port releases
// it. The peer never reads from that descriptor and never changes the tty's settings: the port
// under test finds the pseudo-terminal's defaults (echo, line editing, CR/LF mapping) and must
// undo them itself.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "device/LD70909.h"

namespace support {

using device::ByteString;

class PtyPeer {
 public:
  // Empty answer: a silent box.
  explicit PtyPeer(ByteString answer = {});
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  // The path to open as the port, such as /dev/pts/3.
  const std::string& SlavePath() const { return slavePath_; }

  // The next `count` bytes the port wrote, oldest first, waiting up to `timeout` for them; fewer
  // when they do not come in time.
  ByteString ReadExactly(std::size_t count, std::chrono::milliseconds timeout);
  // Sends bytes to the port; false if they could not all be written within a second.
  bool Write(std::span<const std::uint8_t> bytes);
  // Greetings seen so far.
  int Greetings() const;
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

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  ByteString received_;  // guarded by mutex_, as are the two below
  std::size_t taken_ = 0;
  int greetings_ = 0;
  std::mutex writeMutex_;  // the reader thread answers while a test may write
  std::thread reader_;
};

}  // namespace support
