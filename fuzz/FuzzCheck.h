// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fuzz targets share: a check that holds in every build type, and the frame's dump line
// read back into bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace fuzz {

// libFuzzer takes the abort for a crash and keeps the input that caused it.
inline void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// Numbers of one or two upper-case hex digits without a leading zero, each followed by one space;
// nullopt for any other text.
inline std::optional<std::vector<std::uint8_t>> ParseDumpLine(std::string_view line) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < line.size()) {
    int value = 0;
    std::size_t digits = 0;
    for (; i < line.size() && digits < 2 && digit(line[i]) >= 0; ++i, ++digits) {
      value = value * 16 + digit(line[i]);
    }
    const bool leadingZero = digits == 2 && value < 0x10;
    if (digits == 0 || leadingZero || i == line.size() || line[i] != ' ') {
      return std::nullopt;
    }
    ++i;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

}  // namespace fuzz
