// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Sensor frames for tests, built from the byte layout of the box: status, 0x00, eight records
// in channel order 3 7 2 6 1 5 0 4, and a checksum that makes the 19 bytes sum to 0xFF. The
// checksum is computed here, not by the code under test.

#include <array>
#include <cstdint>
#include <utility>

#include "device/LD70909.h"

namespace framebuilder {

using Record = std::pair<std::uint8_t, std::uint8_t>;  // A, B

// `records` is indexed by channel.
inline device::ByteString Frame(std::uint8_t status, const std::array<Record, 8>& records = {}) {
  static constexpr int kChannelAtRecord[8] = {3, 7, 2, 6, 1, 5, 0, 4};
  device::ByteString frame = {status, 0x00};
  for (const int channel : kChannelAtRecord) {
    frame.push_back(records[static_cast<std::size_t>(channel)].first);
    frame.push_back(records[static_cast<std::size_t>(channel)].second);
  }
  unsigned sum = 0;
  for (const auto b : frame) {
    sum += b;
  }
  frame.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
  return frame;
}

// A frame with only one channel's record set.
inline device::ByteString FrameWith(int channel, Record record, std::uint8_t status = 0x00) {
  std::array<Record, 8> records{};
  records[static_cast<std::size_t>(channel)] = record;
  return Frame(status, records);
}

}  // namespace framebuilder
