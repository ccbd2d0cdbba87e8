// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/HexEntry.h"

#include <cstdint>

namespace device {

namespace {

// Maps each character to its digit value, or to -1 for the parser to skip, and joins the digits in
// pairs in a single pass.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<ByteString> ParseHexEntry(std::string_view text) {
  ByteString bytes;
  // The high digit waiting for its partner; -1 means none, since 0 is itself a digit.
  int high = -1;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0)
      continue;
    if (high < 0) {
      high = digit;
    } else {
      // At most 15 * 16 + 15 = 255, so the cast loses nothing.
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0)
    return std::nullopt;
  return bytes;
}

}  // namespace device
