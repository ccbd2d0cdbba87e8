// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lines for the store's tests: the link's own dump lines of frames, and a store filled with
// given lines.

#include <cstdint>
#include <string>
#include <vector>

#include "device/SensorFrame.h"
#include "loglines/Store.h"

namespace lines {

// The dump line the link logs for these 19 bytes.
inline std::string Dump(const std::vector<std::uint8_t>& bytes) {
  device::FrameBuffer frame;
  for (const std::uint8_t byte : bytes) {
    frame.Push(byte);
  }
  return device::DumpLine(frame);
}

// 19 bytes, each `first` plus `step` times its place.
inline std::vector<std::uint8_t> Bytes(int first, int step) {
  std::vector<std::uint8_t> bytes;
  for (int k = 0; k < 19; ++k) {
    bytes.push_back(static_cast<std::uint8_t>(first + step * k));
  }
  return bytes;
}

inline void Fill(loglines::Store& store, const std::vector<std::string>& lines,
                 std::int64_t firstArrived = 0) {
  for (const std::string& line : lines) {
    store.Append(line, firstArrived++);
  }
}

}  // namespace lines
