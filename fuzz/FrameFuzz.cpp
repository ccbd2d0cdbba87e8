// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor frame's pure functions on arbitrary bytes. The first byte says whether a last
// accepted frame exists (bit 0) and, if so, the next 19 bytes are it; the rest of the input slides
// through a 19-byte window the way the receive path does, and every window is checked against the
// rules of the frame written out here.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/SensorFrame.h"
#include "fuzz/FuzzCheck.h"

namespace {

using device::FrameBuffer;
using device::FrameVerdict;
using fuzz::Check;

constexpr std::size_t kFrameBytes = 19;

device::FrameVerdict ExpectedVerdict(const FrameBuffer& window, const FrameBuffer& last) {
  const auto bytes = window.Bytes();
  if (last.Size() == kFrameBytes && std::ranges::equal(bytes, last.Bytes())) {
    return FrameVerdict::Repeat;
  }
  if ((bytes[0] != 0x00 && bytes[0] != 0x10) || bytes[1] != 0x00) {
    return FrameVerdict::BadHeader;
  }
  unsigned sum = 0;
  for (const std::uint8_t b : bytes) {
    sum += b;
  }
  return sum % 256 == 0xFF ? FrameVerdict::Accepted : FrameVerdict::BadChecksum;
}

void CheckDumpLine(const FrameBuffer& frame) {
  const auto parsed = fuzz::ParseDumpLine(device::DumpLine(frame));
  Check(parsed.has_value(), "the dump line is hex numbers, each followed by one space");
  Check(std::ranges::equal(*parsed, frame.Bytes()), "the dump line reads back as the frame");
}

// Every two bytes of the window as a record, wherever it stands and whatever the verdict.
void CheckRecords(const FrameBuffer& window, std::array<int, 9>& angles) {
  for (std::size_t r = 0; r < angles.size(); ++r) {
    const std::uint8_t a = window[2 * r];
    const std::uint8_t b = window[2 * r + 1];
    const auto record = device::DecodeRecord(a, b);
    Check(record.value >= 0 && record.value <= 1023, "value in 0..1023");
    Check(record.value == a * 4 + b / 64, "value is A and the top two bits of B");
    Check(record.on == (a == 0x2E), "on-flag iff A is 0x2E");
    Check(record.on == (record.value >= 184 && record.value <= 187), "on-flag iff value 184..187");
    const int steps = b & 0x03;
    Check(record.steps == ((b & 0x04) != 0 ? steps : -steps), "steps and direction from B");

    const int before = angles[r];
    const int after = device::TurnAngle(before, record.steps);
    Check(after >= 0 && after <= 15, "angle stays in 0..15");
    Check((after - before - record.steps + 32) % 16 == 0, "angle moves by the steps, mod 16");
    Check(device::TurnAngle(after, -record.steps) == before, "opposite steps turn it back");
    angles[r] = after;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  if (input.empty()) {
    return 0;
  }
  FrameBuffer last;
  const bool haveLast = (input[0] & 0x01) != 0 && input.size() > kFrameBytes;
  input = input.subspan(1);
  if (haveLast) {
    for (const std::uint8_t b : input.first(kFrameBytes)) {
      last.Push(b);
    }
    input = input.subspan(kFrameBytes);
  }

  std::array<int, 9> angles{};
  FrameBuffer window;
  for (const std::uint8_t byte : input) {
    window.Push(byte);
    if (!window.Full()) {
      continue;
    }
    CheckDumpLine(window);
    CheckRecords(window, angles);
    Check(device::StopButtonBit(window) == ((window[0] & 0x10) != 0), "stop button is bit 4");
    Check((window == last) == std::ranges::equal(window.Bytes(), last.Bytes()),
          "frames are equal iff their bytes are");

    const FrameVerdict verdict = device::EvaluateFrame(window, last);
    Check(verdict == ExpectedVerdict(window, last), "first rule that applies decides");
    switch (verdict) {
      case FrameVerdict::BadHeader: {
        const FrameBuffer before = window;
        window.DropFirst();
        Check(window.Size() == kFrameBytes - 1, "a slide keeps 18 bytes");
        Check(std::ranges::equal(window.Bytes(), before.Bytes().subspan(1)),
              "a slide drops exactly the first byte");
        break;
      }
      case FrameVerdict::Accepted:
        last = window;
        window.Clear();
        break;
      case FrameVerdict::Repeat:
      case FrameVerdict::BadChecksum:
        window.Clear();
        break;
    }
  }
  // The dump line of a frame still being assembled.
  CheckDumpLine(window);
  return 0;
}
