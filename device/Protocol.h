// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Lego Control Box's serial protocol, and every fixed number the link works with.
//
// Line: 9600 baud, 8 data bits, no parity, one stop bit; no flow control.
//
// PC -> box
//   greeting     'p' 0x00 "###Do you byte, when I knock?$$$"   (34 bytes) wakes the box
//   keep-alive   0x02                                           every 1900 ms, or the box sleeps
//   command      <command byte> <mask>                          mask bit n = output n (0..7)
//                0x90 off, 0x91 on, 0x93 right, 0x94 left, 0xB0 | (level - 1) power
//   closing      0x90 0xFF                                      all eight outputs off
//
// box -> PC
//   answer       any bytes; the box is awake once three '$' have arrived within one attempt
//   sensor frame 19 bytes, sent over and over while the link is up:
//     0       status: 0x00, or 0x10 while the stop button is pressed
//     1       0x00
//     2..17   eight 2-byte input records A B, in channel order 3 7 2 6 1 5 0 4
//     18      checksum: the 19 bytes sum to 0xFF modulo 256
//   input record
//     value   A << 2 | B >> 6, 0..1023; A == 0x2E (values 184..187) also sets the on-flag
//     B bit 2 rotation direction, 1 = up
//     B 1..0  rotation steps in this frame; the angle counts 0..15 and wraps

#include <array>
#include <cstddef>
#include <cstdint>

namespace device::protocol {

inline constexpr std::array<std::uint8_t, 34> kGreeting = {
    'p', 0x00, '#', '#', '#', 'D', 'o', ' ', 'y', 'o', 'u', ' ', 'b', 'y', 't', 'e', ',',
    ' ', 'w',  'h', 'e', 'n', ' ', 'I', ' ', 'k', 'n', 'o', 'c', 'k', '?', '$', '$', '$'};
inline constexpr std::uint8_t kAnswerMark = '$';
inline constexpr int kAnswerMarks = 3;
inline constexpr int kGreetingAttempts = 5;
inline constexpr std::uint32_t kAttemptMs = 200;
inline constexpr std::size_t kReplyBufferSize = 256;
inline constexpr std::size_t kReplyLineBytes = 32;

inline constexpr std::array<std::uint8_t, 1> kKeepAlive = {0x02};
inline constexpr std::uint32_t kKeepAliveIntervalMs = 1900;

inline constexpr std::uint32_t kPollIntervalMs = 1;
inline constexpr std::uint32_t kSilenceLimitMs = 1000;  // the link ends when strictly exceeded

inline constexpr std::uint8_t kCmdOutputsOff = 0x90;
inline constexpr std::uint8_t kCmdOutputsOn = 0x91;
inline constexpr std::uint8_t kCmdDirectionRight = 0x93;
inline constexpr std::uint8_t kCmdDirectionLeft = 0x94;
inline constexpr std::uint8_t kCmdPower = 0xB0;  // OR (level - 1)
inline constexpr std::uint8_t kAllOutputs = 0xFF;
inline constexpr std::array<std::uint8_t, 2> kClosing = {kCmdOutputsOff, kAllOutputs};

inline constexpr std::size_t kFrameSize = 19;
inline constexpr std::size_t kChecksumOffset = 18;
inline constexpr std::uint8_t kFrameSum = 0xFF;
inline constexpr std::uint8_t kStopButtonBit = 0x10;
inline constexpr std::uint8_t kOnFlagValue = 0x2E;

struct RecordSlot {
  int channel;
  std::size_t offset;
};
inline constexpr std::array<RecordSlot, 8> kRecordLayout = {
    {{3, 2}, {7, 4}, {2, 6}, {6, 8}, {1, 10}, {5, 12}, {0, 14}, {4, 16}}};
inline constexpr int kChannels = 8;
inline constexpr int kMaxValue = 1023;  // ten bits
inline constexpr int kAngleSteps = 16;
inline constexpr int kMaxAngle = kAngleSteps - 1;

}  // namespace device::protocol
