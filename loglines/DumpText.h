// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The link's dump line of an accepted frame: its 19 bytes in frame order, each in upper-case
// hexadecimal without leading zeros and followed by one space ("0 0 2E C5 ... C "). A text is a
// dump line only when it reads exactly so; its bytes then give back the very same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/Protocol.h"

namespace loglines::dump {

inline constexpr std::size_t kBytes = device::protocol::kFrameSize;
inline constexpr std::size_t kLeastChars = 2 * kBytes;
inline constexpr std::size_t kMostChars = 3 * kBytes;

// Fills `bytes` (kBytes of room) with the frame whose dump line `line` is; false, with `bytes`
// undefined, for any other text.
bool Parse(std::string_view line, std::uint8_t* bytes);

// How the line writes one byte, without its space: "0", "2E".
std::string_view ByteText(std::uint8_t byte);

// Adds the dump line of the kBytes at `bytes` to the end of `out`.
void Append(const std::uint8_t* bytes, std::string& out);

// Writes the dump line of the kBytes at `bytes` to `out` (kMostChars of room, plus 1 that may be
// overwritten) and returns the end of what it wrote.
char* Write(const std::uint8_t* bytes, char* out);

}  // namespace loglines::dump
