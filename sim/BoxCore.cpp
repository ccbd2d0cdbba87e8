// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/BoxCore.h"

#include <algorithm>

namespace sim {

namespace {

using device::protocol::kChecksumOffset;
using device::protocol::kMaxValue;
using device::protocol::kStopButtonBit;

// A stray byte that can never begin a frame: anything but 0x00 and the stop-button status 0x10.
std::uint8_t StrayByte(std::mt19937& random) {
  // Drawing from 254 values and stepping over 0x10 keeps the choice even: 15 stays 15, 16 becomes
  // 17, 254 becomes 255.
  const auto pick = std::uniform_int_distribution<int>(1, 254)(random);
  return static_cast<std::uint8_t>(pick >= kStopButtonBit ? pick + 1 : pick);
}

// A rate of 0 draws nothing, so a fault that is off does not shift the random sequence of the
// others.
bool Chance(std::mt19937& random, double rate) {
  return rate > 0 && std::uniform_real_distribution<double>(0, 1)(random) < rate;
}

bool ValidChannel(int channel) {
  return channel >= 0 && channel < device::protocol::kChannels;
}

class ScenarioSource final : public FrameSource {
 public:
  void Play(std::uint64_t frame, BoxInputs& inputs) override { PlayScenario(frame, inputs); }
};

}  // namespace

std::unique_ptr<FrameSource> BuiltInScenario() {
  return std::make_unique<ScenarioSource>();
}

BoxCore::BoxCore(Settings settings, std::unique_ptr<FrameSource> source)
    : settings_(settings), source_(std::move(source)), random_(settings.seed) {}

void BoxCore::Receive(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  if (bytes.empty()) {
    return;
  }
  // Any byte puts off sleep, whether or not it completes an item.
  lastByteAt_ = now;
  const std::size_t first = received_.size();
  for (const std::uint8_t byte : bytes) {
    receivedBytes_.push_back(byte);
    reader_.Feed(byte, now, received_);
  }
  // Starts at the first item this call added, so older commands are not applied again.
  for (std::size_t i = first; i < received_.size(); ++i) {
    const Received& item = received_[i];
    if (item.kind == Received::Kind::Command) {
      ApplyCommand(outputs_, item.command, item.mask);
    } else if (item.kind == Received::Kind::Greeting) {
      ++counters_.greetings;
      // Woken again: no frames until the answer is out.
      awake_ = false;
      // A second greeting does not move an answer already due: with a 50 ms delay, greetings at 0
      // and 20 ms give one answer at 50 ms.
      if (!settings_.faults.noAnswer && !silent_ && !answerDue_) {
        answerDue_ = now + settings_.faults.answerDelay;
      }
    }
  }
}

// The order matters. Answer may set the silence and hang-up times, so a delay of 0 takes effect in
// the same call. A hang-up ends the step before a frame can go out, and silence and sleep are
// settled before the frame due at that moment.
BoxCore::Step BoxCore::Advance(Clock::time_point now, bool portHeld, const Writer& write) {
  Step step;
  if (answerDue_ && now >= *answerDue_) {
    Answer(now, portHeld ? write : Writer());
  }
  if (hangUpAt_ && now >= *hangUpAt_) {
    hangUpAt_.reset();
    step.hangUp = true;
    return step;
  }
  if (silenceAt_ && now >= *silenceAt_) {
    silenceAt_.reset();
    silent_ = true;
  }
  if (awake_ && now - lastByteAt_ > settings_.sleepAfter) {
    FallAsleep();
  }
  if (awake_ && now >= framesFrom_ + FrameTime(frameIndex_)) {
    step.frame = SendFrame(now, portHeld, write);
  }
  return step;
}

std::optional<Clock::time_point> BoxCore::NextDeadline() const {
  std::optional<Clock::time_point> next;
  const auto consider = [&next](const std::optional<Clock::time_point>& at) {
    if (at && (!next || *at < *next)) {
      next = at;
    }
  };
  consider(answerDue_);
  consider(silenceAt_);
  consider(hangUpAt_);
  if (awake_) {
    consider(framesFrom_ + FrameTime(frameIndex_));
    // Advance sleeps only when more than sleepAfter has passed. At exactly 4000 ms it would do
    // nothing and the caller would be woken again at once, hence 4001 ms.
    consider(lastByteAt_ + settings_.sleepAfter + Millis(1));
  }
  return next;
}

void BoxCore::LineOpened() {
  awake_ = false;
  answerDue_.reset();
  reader_ = {};
}

// Wakes the box even if the write fails or nobody holds the port; only the answer count depends on
// the write. An answer still due when the timed silence began is dropped here.
void BoxCore::Answer(Clock::time_point now, const Writer& write) {
  answerDue_.reset();
  if (silent_) {
    return;
  }
  const auto* answer = reinterpret_cast<const std::uint8_t*>(kAnswer.data());
  if (write && write({answer, kAnswer.size()})) {
    ++counters_.answers;
  }
  awake_ = true;
  framesFrom_ = now;
  // The first frame is due one frame time after the answer, not together with it.
  frameIndex_ = 1;
  // The program forgets its last frame on every connect, and takes the next one whatever it is.
  lastValid_.reset();
  if (!firstAnswerSeen_) {
    firstAnswerSeen_ = true;
    if (settings_.silenceAfter) {
      silenceAt_ = now + *settings_.silenceAfter;
    }
    if (settings_.hangUpAfter) {
      hangUpAt_ = now + *settings_.hangUpAfter;
    }
  }
}

// For example, if frame 3 is handled only 100 ms after framesFrom_, 5 whole frames have passed, so
// the next index is 6, due at 118.75 ms.
std::optional<FrameWritten> BoxCore::SendFrame(Clock::time_point now, bool portHeld,
                                               const Writer& write) {
  // The next deadline still ahead: a box held up (a stopped process, a loaded machine) skips the
  // frames it missed instead of sending them faster than the line could carry them.
  frameIndex_ = std::max(frameIndex_ + 1, FramesWithin(now - framesFrom_) + 1);

  // Pacing has already moved on, but the inputs, their pending steps and the source's frame number
  // stay as they were.
  if (silent_ || !portHeld) {
    return std::nullopt;
  }
  const bool playing = settings_.scenario && source_;
  if (playing) {
    // The number is not reset on a new answer, so the source carries on where it stopped.
    source_->Play(sourceFrame_++, inputs_);
  }
  const Frame frame = playing ? source_->Take(inputs_, lastValid_) : TakeFrame(inputs_, lastValid_);

  FrameWritten written;
  written.bytes = frame;
  if (Chance(random_, settings_.faults.badChecksumRate)) {
    written.kind = FrameWritten::Kind::BadChecksum;
    const auto offBy = std::uniform_int_distribution<int>(1, 255)(random_);
    // Adding 1 to 255 modulo 256 cannot give the old checksum back: 0xF0 plus 0x20 becomes 0x10.
    written.bytes[kChecksumOffset] = static_cast<std::uint8_t>(frame[kChecksumOffset] + offBy);
  } else if (frame == lastValid_) {
    written.kind = FrameWritten::Kind::Repeat;
  }
  std::vector<std::uint8_t> line;
  if (Chance(random_, settings_.faults.strayRate)) {
    line.push_back(StrayByte(random_));
    written.strayBytes = 1;
  }
  line.insert(line.end(), written.bytes.begin(), written.bytes.end());
  // Stray byte and frame share one write. If it fails, the counters, lastFrameAt_ and lastValid_
  // keep their values.
  const auto at = write(line);
  if (!at) {
    return std::nullopt;
  }
  written.at = *at;
  lastFrameAt_ = written.at;

  ++counters_.frames;
  counters_.strayBytes += static_cast<std::uint64_t>(written.strayBytes);
  // Only a valid frame becomes lastValid_. After valid A and a spoiled B, a good A counts as a
  // repeat and a good B as valid.
  switch (written.kind) {
    case FrameWritten::Kind::BadChecksum:
      ++counters_.badChecksums;
      break;
    case FrameWritten::Kind::Repeat:
      ++counters_.repeats;
      break;
    case FrameWritten::Kind::Valid:
      ++counters_.validFrames;
      lastValid_ = frame;
      break;
  }
  return written;
}

void BoxCore::FallAsleep() {
  awake_ = false;
  for (Output& output : outputs_) {
    output.on = false;
  }
}

void BoxCore::SetInput(int channel, Input input) {
  if (!ValidChannel(channel)) {
    return;
  }
  input.value = std::clamp(input.value, 0, kMaxValue);
  inputs_.channels[static_cast<std::size_t>(channel)] = input;
}

// Steps add up until frames take them: 5 and then -2 leave 3 pending.
void BoxCore::Rotate(int channel, int steps) {
  if (ValidChannel(channel)) {
    inputs_.pendingSteps[static_cast<std::size_t>(channel)] += steps;
  }
}

void BoxCore::SetStopButton(bool pressed) {
  inputs_.stopButton = pressed;
}

void BoxCore::SetScenario(bool on) {
  settings_.scenario = on;
}

// An answer already scheduled keeps its time, even if noAnswer is now set.
void BoxCore::SetFaults(const Faults& faults) {
  settings_.faults = faults;
}

// The box may stay awake: its frame deadlines go on and it still falls asleep, but it writes
// nothing.
void BoxCore::GoSilent() {
  silent_ = true;
  answerDue_.reset();
}

void BoxCore::HangUp() {
  hungUp_ = true;
  awake_ = false;
  answerDue_.reset();
}

// After mere silence the wake state and pacing are kept, so an awake box sends again at its next
// deadline. Only a hang-up needs a new greeting.
void BoxCore::Resume() {
  silent_ = false;
  if (hungUp_) {
    hungUp_ = false;
    LineOpened();
  }
}

Snapshot BoxCore::Observe() const {
  return {.path = {},
          .awake = awake_,
          .silent = silent_,
          .hungUp = hungUp_,
          .portHeld = false,
          .outputs = outputs_,
          .inputs = inputs_,
          .faults = settings_.faults,
          .counters = counters_,
          .received = received_.size(),
          .lastFrameAt = lastFrameAt_};
}

}  // namespace sim
