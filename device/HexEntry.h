// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Parsing of the raw command entry: the bytes the operator typed in hexadecimal. The automation
// socket's "send" parses its text here too, so both give the same bytes.

#include <optional>
#include <string_view>

#include "device/LD70909.h"

namespace device {

// Every two hex digits (either case) make one byte, high digit first. Any other character is
// skipped wherever it stands, even between the two digits of a byte, so "9 1, f-f" is 0x91 0xFF
// and "0x91" holds the digits 0, 9, 1. An odd number of digits gives nothing at all; no digit at
// all gives an empty byte string. `text` is UTF-8: no byte of a non-ASCII character is a digit.
std::optional<ByteString> ParseHexEntry(std::string_view text);

}  // namespace device
