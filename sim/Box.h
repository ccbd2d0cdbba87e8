// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The simulated Lego Control Box on a pseudo-terminal: the box's rules (sim/BoxCore.h) joined to
// its line (sim/PtyLine.h) on a thread of its own. It may be steered and watched from any thread.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/BoxCore.h"
#include "sim/PtyLine.h"

namespace sim {

class Box final : public Controls {
 public:
  // Opens the pseudo-terminal and starts the box's thread; throws std::system_error when the
  // pseudo-terminal cannot be had. `source`: where the scenario's inputs come from.
  explicit Box(Settings settings = {}, std::unique_ptr<FrameSource> source = BuiltInScenario());
  ~Box() override;
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  void SetInput(int channel, Input input) override;
  void Rotate(int channel, int steps) override;
  void SetStopButton(bool pressed) override;
  void SetScenario(bool on) override;
  void SetFaults(const Faults& faults) override;
  void GoSilent() override;
  // Returns once the pseudo-terminal is closed.
  void HangUp() override;
  // After a hang-up opens a fresh pseudo-terminal (asleep) and returns once it is open; its path
  // (Snapshot::path) may differ from the old one. Throws std::system_error when it cannot be had.
  void Resume() override;
  // Called on the box's thread after every frame written, outside the box's lock; keep it short,
  // and do not call HangUp from it, which waits for that thread. Empty: none.
  void SetFrameHook(std::function<void(const FrameWritten&)> hook);
  // Called on the box's thread just before a hang-up closes the pseudo-terminal, outside the
  // box's lock; the same limits as the frame hook. Empty: none.
  void SetHangUpHook(std::function<void()> hook);

  Snapshot Observe() const override;
  // Items received from `from` on, oldest first.
  std::vector<Received> ReceivedSince(std::size_t from = 0) const;
  // The raw bytes received so far.
  std::vector<std::uint8_t> ReceivedBytes() const;
  // The first item at index `from` or later that matches, waiting up to `timeout` for it.
  std::optional<Received> WaitForReceived(const std::function<bool(const Received&)>& match,
                                          Millis timeout, std::size_t from = 0) const;
  // Waits up to `timeout` until `condition` holds; checked after every change of the box.
  bool WaitUntil(const std::function<bool(const Snapshot&)>& condition, Millis timeout) const;

 private:
  void Run();
  // With mutex_ held, on the box's thread.
  void CloseLine(std::unique_lock<std::mutex>& lock);
  Snapshot SnapshotLocked() const;
  void Poke();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  BoxCore core_;
  PtyLine line_;
  std::function<void(const FrameWritten&)> frameHook_;
  std::function<void()> hangUpHook_;
  int wakeRead_ = -1;  // a byte on this pipe breaks the thread's poll
  int wakeWrite_ = -1;
  bool hangUpRequested_ = false;
  bool stopRequested_ = false;
  std::thread thread_;
};

}  // namespace sim
