// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The simulated Lego Control Box on a pseudo-terminal: the port under test opens the slave side,
// the box holds the master. It runs on a thread of its own and may be steered and watched from
// any thread.
//
// Life of the box: asleep, it waits for the 34-byte greeting and answers it with three "$" (a
// greeting is answered whenever it comes, also while awake). Awake, it sends one 19-byte sensor
// frame per 19.8 ms, the time 19 bytes take at 9600 baud 8N1, paced by absolute deadlines so the
// rate does not drift. It falls asleep again when no byte has come for `sleepAfter`, as the real
// box does without its keep-alive, and switches its outputs off.
//
// A line whose port is closed loses what is sent on it. The box watches the slave for opens and
// closes (inotify), sends nothing while nobody but itself holds it, and drops what is still unread
// when the last holder closes, so a program that connects again never reads stale frames.
//
// The box keeps a slave descriptor of its own open for as long as the pseudo-terminal lives:
// without one the master reads EIO whenever the port under test is closed. It never changes the
// line's settings; the port under test sets them itself.
//
// A hang-up closes the master for good, like a pulled adapter: the holder's descriptor is hung
// up. Resume then opens a fresh pseudo-terminal; its path (Snapshot::path) may differ from the old
// one, or be the old one again once the system has reused the number.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/Scenario.h"
#include "sim/Wire.h"

namespace sim {

using Millis = std::chrono::milliseconds;

// The box's answer to the greeting; the program needs only its three "$".
inline constexpr std::string_view kAnswer = "###Awake, and at your service$$$";

// One frame is 19 bytes of 10 bits at 9600 baud: 190 / 9600 s, or 59'375'000 / 3 ns (19.79 ms),
// kept as a fraction so that the k-th deadline is exact however long the box runs.
inline constexpr std::int64_t kFrameNanosTimes3 = 59'375'000;
inline constexpr std::chrono::nanoseconds FrameTime(std::int64_t frames) {
  return std::chrono::nanoseconds(frames * kFrameNanosTimes3 / 3);
}
// Whole frames that fit into `span`.
inline constexpr std::int64_t FramesWithin(std::chrono::nanoseconds span) {
  return span.count() * 3 / kFrameNanosTimes3;
}

// What the box does wrong on purpose; may be changed at any time.
struct Faults {
  bool noAnswer = false;  // greetings are read but never answered
  Millis answerDelay{0};  // the answer goes out this long after the greeting
  // Chances per frame, 0..1. A stray byte goes out ahead of the frame; it is never 0x00 or 0x10,
  // so it can never pass for the start of a frame and costs the program exactly one slide. A bad
  // checksum replaces the frame's own, and the rotation steps it carried are lost, as they would
  // be on the real line.
  double strayRate = 0;
  double badChecksumRate = 0;
};

struct Settings {
  Faults faults;
  bool scenario = true;  // false: the inputs change only when told
  Millis sleepAfter{4000};
  // Counted from the box's first answer; each happens once.
  std::optional<Millis> silenceAfter;
  std::optional<Millis> hangUpAfter;
  std::uint32_t seed = 1;  // of the random choices of the faults
  // When set, makes every frame in place of the inputs (a recording played back): called on the
  // box's thread once per frame time with the last valid frame sent.
  std::function<Frame(const std::optional<Frame>& lastValid)> frames;
};

struct Counters {
  std::uint64_t frames = 0;  // every frame written, whatever its kind
  // Right checksum and unlike the last valid frame since the last answer: exactly the frames the
  // program takes.
  std::uint64_t validFrames = 0;
  std::uint64_t repeats = 0;  // right checksum, equal to the last valid frame
  std::uint64_t badChecksums = 0;
  std::uint64_t strayBytes = 0;
  std::uint64_t greetings = 0;
  std::uint64_t answers = 0;
};

struct FrameWritten {
  enum class Kind { Valid, Repeat, BadChecksum };
  Frame bytes{};
  Kind kind = Kind::Valid;
  int strayBytes = 0;    // written just ahead of the frame, in the same write
  Clock::time_point at;  // right after the write that held the frame's last byte returned
};

struct Snapshot {
  std::string path;  // the slave to open, such as /dev/pts/4
  bool awake = false;
  bool silent = false;    // sends nothing, not even an answer, until Resume
  bool hungUp = false;    // the pseudo-terminal is closed, until Resume
  bool portHeld = false;  // someone besides the box holds the slave open
  Outputs outputs{};
  // The inputs and the stop button as the program shows them after the last valid frame; the
  // angles count every valid frame since the box was made.
  std::array<Shown, 8> shown{};
  bool stopButton = false;
  Inputs inputs;  // as set now, to go out with the next frame
  Faults faults;
  Counters counters;
  std::size_t received = 0;  // items received so far
  std::optional<Clock::time_point> lastFrameAt;
};

class Box {
 public:
  // Opens the pseudo-terminal and starts the box's thread; throws std::system_error when the
  // pseudo-terminal cannot be had.
  explicit Box(Settings settings = {});
  ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  // Steering. Channels are 0..7 (In1..In8); values outside their range are clamped.
  void SetInput(int channel, Input input);
  // Adds rotation steps to go out with the next frames, at most three per frame; positive turns up.
  void Rotate(int channel, int steps);
  void SetStopButton(bool pressed);
  void SetScenario(bool on);
  void SetFaults(const Faults& faults);
  void GoSilent();
  // Closes the pseudo-terminal like a pulled adapter; returns once it is closed.
  void HangUp();
  // Ends silence; after a hang-up opens a fresh pseudo-terminal (asleep) and returns once it is
  // open. Throws std::system_error when it cannot be had.
  void Resume();
  // Called on the box's thread after every frame written, outside the box's lock; keep it short,
  // and do not call HangUp from it, which waits for that thread. Empty: none.
  void SetFrameHook(std::function<void(const FrameWritten&)> hook);

  // Watching.
  Snapshot Observe() const;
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
  // Each of these runs with mutex_ held, on the box's thread (OpenPty also in the constructor and
  // in Resume, while the thread polls no pseudo-terminal).
  void OpenPty();
  void ClosePty();
  void ReadLine(Clock::time_point now);
  void WatchHolders();
  void Answer(Clock::time_point now);
  std::optional<FrameWritten> SendFrame(Clock::time_point now);
  void FallAsleep();
  bool PortHeld() const { return watched_ < 0 || holders_ > 0; }
  bool WriteLine(std::span<const std::uint8_t> bytes);
  Snapshot SnapshotLocked() const;
  std::optional<Clock::time_point> NextDeadline() const;
  void Poke();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;

  Settings settings_;
  std::mt19937 random_;
  std::function<void(const FrameWritten&)> hook_;

  int master_ = -1;
  int slave_ = -1;
  int watch_ = -1;    // inotify instance
  int watched_ = -1;  // its watch on the slave; -1: holders unknown, taken as present
  int holders_ = 0;
  int wakeRead_ = -1;  // a byte on this pipe breaks the thread's poll
  int wakeWrite_ = -1;
  std::string path_;

  bool awake_ = false;
  bool silent_ = false;
  bool hungUp_ = false;
  bool hangUpRequested_ = false;
  bool stopRequested_ = false;
  std::optional<Clock::time_point> answerDue_;
  std::optional<Clock::time_point> silenceAt_;
  std::optional<Clock::time_point> hangUpAt_;
  bool firstAnswerSeen_ = false;
  Clock::time_point lastByteAt_;
  Clock::time_point framesFrom_;  // frame k of this wake is due at framesFrom_ + FrameTime(k)
  std::int64_t frameIndex_ = 0;
  std::uint64_t scenarioFrame_ = 0;

  Inputs inputs_;
  std::optional<Frame> lastValid_;
  std::array<Shown, 8> shown_{};
  bool shownStop_ = false;
  Outputs outputs_{};
  Counters counters_;
  std::optional<Clock::time_point> lastFrameAt_;
  CommandReader reader_;
  std::vector<Received> received_;
  std::vector<std::uint8_t> receivedBytes_;

  std::thread thread_;
};

}  // namespace sim
