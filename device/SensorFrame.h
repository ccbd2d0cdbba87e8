// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The box's 19-byte sensor frame as pure functions over bytes (layout in Protocol.h), so that the
// checks and the decoding can be tested and fuzzed without a link around them.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "device/Protocol.h"

namespace device {

// A byte string of at most one frame, on fixed storage: the receive path never allocates, and a
// frame can never grow past 19 bytes.
class FrameBuffer {
 public:
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  bool Full() const { return size_ == protocol::kFrameSize; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  std::span<const std::uint8_t> Bytes() const { return {bytes_.data(), size_}; }

  void Push(std::uint8_t byte) {
    assert(!Full());
    bytes_[size_++] = byte;
  }
  void DropFirst();
  void Clear() { size_ = 0; }

  friend bool operator==(const FrameBuffer& a, const FrameBuffer& b);

 private:
  std::array<std::uint8_t, protocol::kFrameSize> bytes_{};
  std::size_t size_ = 0;
};

enum class FrameVerdict {
  Repeat,       // equal to the last accepted frame: dropped without a word
  BadHeader,    // status or second byte wrong: slide the window by one byte
  BadChecksum,  // header right, sum wrong: drop all 19 bytes
  Accepted,
};

// The first rule that applies decides: repeat, header, checksum. `frame` must be full.
FrameVerdict EvaluateFrame(const FrameBuffer& frame, const FrameBuffer& lastFrame);

bool StopButtonBit(const FrameBuffer& frame);

struct InputRecord {
  bool on;
  int value;  // 0..1023
  int steps;  // -3..3: what this frame adds to the angle
};

InputRecord DecodeRecord(std::uint8_t a, std::uint8_t b);

// The angle after `steps` (-3..3), wrapping within 0..15 both ways.
int TurnAngle(int angle, int steps);

// The frame's line in the log (DumpText.h).
std::string DumpLine(const FrameBuffer& frame);

}  // namespace device
