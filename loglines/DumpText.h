// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the link's dump line of an accepted frame back into the frame's bytes (device/DumpText.h
// writes it). A text is a dump line only when it reads exactly so; its bytes then give back the
// very same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/DumpText.h"

namespace loglines::dump {

using device::dump::ByteText;
using device::dump::kBytes;
using device::dump::kLeastChars;
using device::dump::kMostChars;

// Fills `bytes` (kBytes of room) with the frame whose dump line `line` is; false, with `bytes`
// undefined, for any other text.
bool Parse(std::string_view line, std::uint8_t* bytes);

// Adds the dump line of the kBytes at `bytes` to the end of `out`.
inline void Append(const std::uint8_t* bytes, std::string& out) {
  device::dump::Append(std::span<const std::uint8_t, kBytes>(bytes, kBytes), out);
}

// Writes the dump line of the kBytes at `bytes` to `out` (kMostChars of room, plus 1 that may be
// overwritten) and returns the end of what it wrote.
inline char* Write(const std::uint8_t* bytes, char* out) {
  return device::dump::Write({bytes, kBytes}, out);
}

}  // namespace loglines::dump
