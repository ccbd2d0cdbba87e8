// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the link writes an accepted frame in its log: each byte in upper-case hexadecimal without
// a leading zero and followed by one space ("0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C "). The
// log's store keeps such a line as the frame's bytes and writes it again from here when it is
// shown, found or saved, so the two texts are one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "device/Protocol.h"

namespace device::dump {

inline constexpr std::size_t kBytes = protocol::kFrameSize;
inline constexpr std::size_t kLeastChars = 2 * kBytes;
inline constexpr std::size_t kMostChars = 3 * kBytes;
inline constexpr char kDigits[] = "0123456789ABCDEF";

namespace detail {

// A byte's text with its space, padded to four characters so that it is copied in one move; the
// length of the text with the space in the last one.
inline constexpr std::array<std::array<char, 4>, 256> kText = [] {
  std::array<std::array<char, 4>, 256> text{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    auto& t = text[byte];
    std::size_t n = 0;
    if (byte >= 0x10) {
      t[n++] = kDigits[byte >> 4];
    }
    t[n++] = kDigits[byte & 0x0F];
    t[n++] = ' ';
    t[3] = static_cast<char>(n);
  }
  return text;
}();

}  // namespace detail

// One byte without its space: "0", "2E".
inline std::string_view ByteText(std::uint8_t byte) {
  const auto& text = detail::kText[byte];
  return {text.data(), static_cast<std::size_t>(text[3] - 1)};
}

// Writes the text of `bytes` to `out`, which has room for 3 characters a byte plus 1 that may be
// overwritten, and returns the end of what it wrote.
inline char* Write(std::span<const std::uint8_t> bytes, char* out) {
  for (const std::uint8_t byte : bytes) {
    const auto& text = detail::kText[byte];
    std::memcpy(out, text.data(), 3);
    out += text[3];
  }
  return out;
}

// Adds the text of a frame's bytes to the end of `out`.
inline void Append(std::span<const std::uint8_t, kBytes> frame, std::string& out) {
  std::array<char, kMostChars + 1> text{};
  out.append(text.data(), static_cast<std::size_t>(Write(frame, text.data()) - text.data()));
}

}  // namespace device::dump
