// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Replay.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace sim {

namespace {

constexpr int kMaxStepsPerFrame = 3;
// Bits 5..3 of a record's second byte carry nothing the program reads.
constexpr std::uint8_t kSpareBit = 0x08;
constexpr std::size_t kSpareByte = 3;  // the second byte of the first record

// The steps from `from` to `to` the short way round, -8..7.
int StepsBetween(int from, int to) {
  // The remainder of a negative difference is negative in C++, so one more turn is added and the
  // remainder taken again. With 16 steps to a turn, 15 to 1 gives -14, then 2.
  const int up = ((to - from) % device::protocol::kAngleSteps + device::protocol::kAngleSteps) %
                 device::protocol::kAngleSteps;
  // Exactly half a turn goes down: 8 becomes -8, while 7 stays 7.
  return up > device::protocol::kAngleSteps / 2 - 1 ? up - device::protocol::kAngleSteps : up;
}

}  // namespace

Replay::Replay(std::unique_ptr<record::RecordingReader> rows, double speed, bool loop,
               Stopped stopped, Played played)
    : rows_(std::move(rows)), speed_(speed), loop_(loop), stopped_(std::move(stopped)) {
  // stopped_ is set already, so an error in the first row is reported from within the constructor.
  ReadNext();
  firstMs_ = next_ ? next_->elapsedMs : 0;
  played_ = std::move(played);  // from here on a row read is one that was played before
}

void Replay::ReadNext() {
  record::Row row;
  if (rows_->Next(row)) {
    next_ = row;
    return;
  }
  if (rows_->Error().empty() && played_) {
    played_();
  }
  // A rewind or read that fails here falls to the branch below, which ends the playback and
  // reports the reader's error.
  if (loop_ && rows_->Error().empty() && rows_->Rewind() && rows_->Next(row)) {
    next_ = row;
    // NextFrame calls this before it counts its own frame time, so the new pass begins with the
    // one after it.
    passFrom_ = slot_ + 1;
  } else {
    next_.reset();
    if (!rows_->Error().empty() && stopped_) {
      stopped_(rows_->Error());
    }
  }
}

bool Replay::Stepping() const {
  return std::any_of(pending_.begin(), pending_.end(), [](int steps) { return steps != 0; });
}

// Needs next_ to be set. The time counts from the pass's first row, so rounding does not add up:
// at 19.8 ms a frame, 198 ms at speed 2 is 5 frames.
bool Replay::Due() const {
  const double fromFirst = static_cast<double>(next_->elapsedMs - firstMs_) / speed_;
  const auto frameMs = static_cast<double>(kFrameNanosTimes3) / 3e6;
  return slot_ - passFrom_ >= std::llround(fromFirst / frameMs);
}

Frame Replay::NextFrame(const std::optional<Frame>& lastValid) {
  bool fresh = Stepping();
  if (!fresh && next_ && Due()) {
    const record::Row row = *next_;
    for (std::size_t c = 0; c < inputs_.size(); ++c) {
      inputs_[c] = {.on = row.inputs[c].on, .value = row.inputs[c].value};
      pending_[c] = StepsBetween(angles_[c], row.inputs[c].angle);
      angles_[c] = row.inputs[c].angle;
    }
    stopButton_ = row.stopButton;
    fresh = true;
    ReadNext();
  }
  // Counted for repeats too, since Due measures time by it.
  ++slot_;
  if (!fresh && sent_) {
    return last_;
  }
  std::array<int, 8> steps{};
  for (std::size_t c = 0; c < steps.size(); ++c) {
    // Seven pending steps go out as 3, 3 and 1; no new row is taken until they are gone.
    steps[c] = std::clamp(pending_[c], -kMaxStepsPerFrame, kMaxStepsPerFrame);
    pending_[c] -= steps[c];
  }
  Frame frame = EncodeFrame(inputs_, steps, stopButton_);
  if (frame == lastValid) {
    frame[kSpareByte] ^= kSpareBit;
    // The checksum covers the flipped byte, so it must be computed again.
    frame[device::protocol::kChecksumOffset] = FrameChecksum(frame);
  }
  last_ = frame;
  sent_ = true;
  return frame;
}

Frame Replay::Take(BoxInputs& inputs, const std::optional<Frame>& lastValid) {
  const Frame frame = NextFrame(lastValid);
  inputs.channels = inputs_;
  inputs.stopButton = stopButton_;
  return frame;
}

LoadedRecording LoadRecording(const ReplayRequest& request, Replay::Stopped stopped,
                              Replay::Played played) {
  // The path is copied because the callback made below outlives the request.
  const auto named = [path = request.path](const std::string& error) {
    return error.starts_with("line ") ? "cannot play " + path + ": " + error : error;
  };
  auto rows = record::RecordingReader::OfFile(request.path);
  record::Row first;
  if (!rows->Next(first)) {
    return {nullptr, rows->Error().empty() ? "cannot play " + request.path + ": it holds no rows"
                                           : named(rows->Error())};
  }
  // The new Replay reads the first row again itself.
  if (!rows->Rewind()) {
    return {nullptr, named(rows->Error())};
  }
  Replay::Stopped reported;
  // An empty callback stays empty, so that ReadNext's test still skips it; a wrapper around it
  // would throw when called.
  if (stopped) {
    reported = [named, stopped = std::move(stopped)](const std::string& why) {
      stopped(named(why));
    };
  }
  return {std::make_unique<Replay>(std::move(rows), request.speed, request.loop,
                                   std::move(reported), std::move(played)),
          {}};
}

}  // namespace sim
