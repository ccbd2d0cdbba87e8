// SPDX-License-Identifier: GPL-3.0-or-later
#include "loglines/DumpText.h"

#include <array>

namespace loglines::dump {

namespace {

constexpr int kNotDigit = -1;

// Built from the same digits the writer uses, so both sides agree; a character outside them maps
// to kNotDigit.
constexpr std::array<int, 256> kDigitValue = [] {
  std::array<int, 256> value{};
  value.fill(kNotDigit);
  for (int d = 0; d < 16; ++d) {
    value[static_cast<unsigned char>(device::dump::kDigits[d])] = d;
  }
  return value;
}();

// Past the end counts as no digit, so Parse can look one character ahead without a bounds check.
int DigitAt(std::string_view line, std::size_t at) {
  return at < line.size() ? kDigitValue[static_cast<unsigned char>(line[at])] : kNotDigit;
}

}  // namespace

bool Parse(std::string_view line, std::uint8_t* bytes) {
  if (line.size() < kLeastChars || line.size() > kMostChars) {
    return false;
  }
  std::size_t at = 0;
  for (std::size_t k = 0; k < kBytes; ++k) {
    const int high = DigitAt(line, at++);
    if (high == kNotDigit) {
      return false;
    }
    int value = high;
    // The second digit is optional: "7 " gives 7, "12 " gives 1 * 16 + 2 = 18.
    if (const int low = DigitAt(line, at); low != kNotDigit) {
      if (high == 0) {
        return false;  // a leading zero: not how the link writes a byte
      }
      value = high * 16 + low;
      ++at;
    }
    // Each number needs its space, the last one too; a third digit also fails here.
    if (at >= line.size() || line[at++] != ' ') {
      return false;
    }
    bytes[k] = static_cast<std::uint8_t>(value);
  }
  return at == line.size();
}

}  // namespace loglines::dump
