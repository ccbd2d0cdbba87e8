// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recording played back as the box's frames, in place of the scenario: each row becomes one
// frame that the program takes (and so records again), at the row's time from the first row,
// divided by the speed.
//
// The box sends one frame per frame time; in between rows it repeats the last one, which the
// program drops, as the real box does. Rows closer together than a frame time (at a high speed)
// wait their turn, so none is lost. The angles go out as the rotation steps that turn the
// program's angles from one row's to the next, starting from 0, the angles of a program just
// started; a frame carries at most three steps per input, so a change of more (only the first
// row, or a recording not made by Vantorel, can have one) takes extra frames that the program
// takes as rows of their own. When a row's frame would equal the last valid one byte for byte (the
// same values and no steps), a bit that the program ignores is flipped, so that the frame is not
// dropped as a repeat.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "record/Recording.h"
#include "sim/BoxCore.h"
#include "sim/Wire.h"

namespace sim {

class Replay final : public FrameSource {
 public:
  // Called on the box's thread, once, when a row further on cannot be read: the playback ends
  // there, and the box goes on sending the row before. `why` is the reader's error.
  using Stopped = std::function<void(const std::string& why)>;
  // Called on the box's thread each time the last row has been taken: once, or with `loop` at
  // the end of every pass, just before the first row comes again.
  using Played = std::function<void()>;

  // `rows` read as they are played, a row at a time; `speed` > 0.
  Replay(std::unique_ptr<record::RecordingReader> rows, double speed, bool loop,
         Stopped stopped = {}, Played played = {});

  // The frames come whole from Take, which leaves the inputs as the frame shows them: with the
  // scenario off the box goes on sending the last row.
  void Play(std::uint64_t, BoxInputs&) override {}
  Frame Take(BoxInputs& inputs, const std::optional<Frame>& lastValid) override;

  // The frame for the next frame time, given the last valid frame the box sent.
  Frame NextFrame(const std::optional<Frame>& lastValid);

  // Whether every row has gone out (never while looping).
  bool Done() const { return !next_ && !Stepping(); }

 private:
  bool Stepping() const;
  bool Due() const;
  void ReadNext();

  std::unique_ptr<record::RecordingReader> rows_;
  double speed_;
  bool loop_;
  Stopped stopped_;
  Played played_;
  std::optional<record::Row> next_;  // the row to go out next
  std::int64_t firstMs_ = 0;         // the first row's elapsed_ms
  std::int64_t slot_ = 0;            // frame times so far
  std::int64_t passFrom_ = 0;        // the frame time the current pass began at
  std::array<int, 8> angles_{};      // as the program shows them once the steps are out
  std::array<int, 8> pending_{};     // steps still to go out
  std::array<Input, 8> inputs_{};
  bool stopButton_ = false;
  Frame last_{};
  bool sent_ = false;
};

struct ReplayRequest {
  std::string path;
  double speed = 1;
  bool loop = false;
};

struct LoadedRecording {
  std::unique_ptr<Replay> replay;
  // Why the file cannot be played ("cannot play FILE: line N: ...", "cannot read FILE: ..."), or
  // nothing.
  std::string error;
};

// Opens the recording as the source of the box's frames. Its header and first row are read
// first, so that a file that is no recording sends nothing; the rest is read as it plays, and a
// bad row there ends the playback with `stopped` ("cannot play FILE: line N: ...").
LoadedRecording LoadRecording(const ReplayRequest& request, Replay::Stopped stopped = {},
                              Replay::Played played = {});

}  // namespace sim
