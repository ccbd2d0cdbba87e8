// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The simulated Lego Control Box's rules, as a pure core: it is given the bytes it received and
// the time, and says what to send (through a writer it is handed) and how its state changed. It
// knows no pseudo-terminal, no thread and no clock of its own, so its rules are tested on a clock
// moved by hand (sim/Box.h joins it to a pseudo-terminal line on a thread).
//
// Life of the box: asleep, it waits for the 34-byte greeting and answers it with three "$" (a
// greeting is answered whenever it comes, also while awake). Awake, it sends one 19-byte sensor
// frame per 19.8 ms, the time 19 bytes take at 9600 baud 8N1, paced by absolute deadlines so the
// rate does not drift. It falls asleep again when no byte has come for `sleepAfter`, as the real
// box does without its keep-alive, and switches its outputs off. While nobody holds the port it
// sends nothing, and its inputs stand still.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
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
  BoxInputs inputs;  // as set now, to go out with the next frame
  Faults faults;
  Counters counters;
  std::size_t received = 0;  // items received so far
  std::optional<Clock::time_point> lastFrameAt;
};

// Where the inputs of each frame come from while the scenario plays (Settings::scenario): the
// built-in scenario, or another source such as a recording played back.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Sets the inputs for frame number `frame` of the source, counted from its start.
  virtual void Play(std::uint64_t frame, BoxInputs& inputs) = 0;
  // The frame that goes out after Play. A source that makes the bytes itself overrides it.
  virtual Frame Take(BoxInputs& inputs, const std::optional<Frame>& lastValid) {
    return TakeFrame(inputs, lastValid);
  }
};

// The built-in scenario of sim/Scenario.h.
std::unique_ptr<FrameSource> BuiltInScenario();

// How the operator and the tests steer the box and watch it: the core itself, and the threaded
// box on its pseudo-terminal. Channels are 0..7 (In1..In8); values outside their range are
// clamped, other channels ignored.
class Controls {
 public:
  virtual ~Controls() = default;
  virtual void SetInput(int channel, Input input) = 0;
  // Adds rotation steps to go out with the next frames, at most three per frame; positive turns up.
  virtual void Rotate(int channel, int steps) = 0;
  virtual void SetStopButton(bool pressed) = 0;
  virtual void SetScenario(bool on) = 0;
  virtual void SetFaults(const Faults& faults) = 0;
  virtual void GoSilent() = 0;
  // Closes the line like a pulled adapter.
  virtual void HangUp() = 0;
  // Ends silence; after a hang-up the line is open again (asleep).
  virtual void Resume() = 0;
  virtual Snapshot Observe() const = 0;
};

// Puts bytes on the line, all of them or fails: the time the write returned, or nothing when it
// failed.
using Writer = std::function<std::optional<Clock::time_point>(std::span<const std::uint8_t>)>;

class BoxCore final : public Controls {
 public:
  explicit BoxCore(Settings settings = {}, std::unique_ptr<FrameSource> source = BuiltInScenario());

  // Bytes read from the line at `now`.
  void Receive(std::span<const std::uint8_t> bytes, Clock::time_point now);

  struct Step {
    bool hangUp = false;  // the line is to hang up now; HangUp follows once it has
    std::optional<FrameWritten> frame;
  };
  // Does what is due at `now`: the answer, the hang-up and the silence set for after the first
  // answer, sleep, the next frame. `portHeld`: somebody besides the box holds the port.
  Step Advance(Clock::time_point now, bool portHeld, const Writer& write);
  // When Advance has something to do next; nothing while it waits for bytes alone.
  std::optional<Clock::time_point> NextDeadline() const;

  // A fresh line is open: whatever was half read on the old one is gone, and the box sleeps.
  void LineOpened();

  void SetInput(int channel, Input input) override;
  void Rotate(int channel, int steps) override;
  void SetStopButton(bool pressed) override;
  void SetScenario(bool on) override;
  void SetFaults(const Faults& faults) override;
  void GoSilent() override;
  void HangUp() override;
  void Resume() override;
  // Without the line's part: path and portHeld.
  Snapshot Observe() const override;

  const std::vector<Received>& Items() const { return received_; }
  const std::vector<std::uint8_t>& Bytes() const { return receivedBytes_; }

 private:
  void Answer(Clock::time_point now, const Writer& write);
  std::optional<FrameWritten> SendFrame(Clock::time_point now, bool portHeld, const Writer& write);
  void FallAsleep();

  Settings settings_;
  std::unique_ptr<FrameSource> source_;
  std::mt19937 random_;

  bool awake_ = false;
  bool silent_ = false;
  bool hungUp_ = false;
  std::optional<Clock::time_point> answerDue_;
  std::optional<Clock::time_point> silenceAt_;
  std::optional<Clock::time_point> hangUpAt_;
  bool firstAnswerSeen_ = false;
  Clock::time_point lastByteAt_;
  Clock::time_point framesFrom_;  // frame k of this wake is due at framesFrom_ + FrameTime(k)
  std::int64_t frameIndex_ = 0;
  std::uint64_t sourceFrame_ = 0;

  BoxInputs inputs_;
  std::optional<Frame> lastValid_;
  Outputs outputs_{};
  Counters counters_;
  std::optional<Clock::time_point> lastFrameAt_;
  CommandReader reader_;
  std::vector<Received> received_;
  std::vector<std::uint8_t> receivedBytes_;
};

}  // namespace sim
