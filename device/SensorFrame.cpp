// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/SensorFrame.h"

#include <algorithm>
#include <numeric>

#include "device/DumpText.h"

namespace device {

using namespace protocol;

void FrameBuffer::DropFirst() {
  assert(!Empty());
  // The ranges overlap, which std::copy allows here because the destination starts before the
  // source.
  std::copy(bytes_.begin() + 1, bytes_.begin() + static_cast<std::ptrdiff_t>(size_),
            bytes_.begin());
  --size_;
}

bool operator==(const FrameBuffer& a, const FrameBuffer& b) {
  return std::ranges::equal(a.Bytes(), b.Bytes());
}

FrameVerdict EvaluateFrame(const FrameBuffer& frame, const FrameBuffer& lastFrame) {
  assert(frame.Full());
  // Lengths count too, so an empty lastFrame never matches a full frame.
  if (frame == lastFrame) {
    return FrameVerdict::Repeat;
  }
  if ((frame[0] != 0x00 && frame[0] != kStopButtonBit) || frame[1] != 0x00) {
    return FrameVerdict::BadHeader;
  }
  const auto bytes = frame.Bytes();
  // The checksum byte is summed as well: eighteen zero bytes pass only with 0xFF last.
  const auto sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
  return (sum & 0xFFu) == kFrameSum ? FrameVerdict::Accepted : FrameVerdict::BadChecksum;
}

bool StopButtonBit(const FrameBuffer& frame) {
  return (frame[0] & kStopButtonBit) != 0;
}

InputRecord DecodeRecord(std::uint8_t a, std::uint8_t b) {
  const int magnitude = b & 0x03;
  const bool up = (b & 0x04) != 0;
  // For a = 0x2E, b = 0xC5: on, value 184 + 3 = 187, steps +1.
  return {.on = a == kOnFlagValue, .value = a * 4 + (b >> 6), .steps = up ? magnitude : -magnitude};
}

int TurnAngle(int angle, int steps) {
  // C++ remainders keep the dividend's sign, so adding kAngleSteps first keeps the result
  // non-negative: angle 1, steps -3 gives 14, not -2.
  return (angle + kAngleSteps + steps) % kAngleSteps;
}

std::string DumpLine(const FrameBuffer& frame) {
  std::string line(3 * frame.Size() + 1, '\0');
  // Cuts the buffer at the end pointer Write returns, since short numbers leave part of it unused.
  line.resize(static_cast<std::size_t>(dump::Write(frame.Bytes(), line.data()) - line.data()));
  return line;
}

}  // namespace device
