// SPDX-License-Identifier: GPL-3.0-or-later
#include "loglines/DumpText.h"

#include <array>
#include <cstring>

namespace loglines::dump {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr int kNotDigit = -1;

// A byte's text with its space, padded to four characters so that it is copied in one move; the
// length of the text with the space in the last one.
constexpr std::array<std::array<char, 4>, 256> kText = [] {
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

constexpr std::array<int, 256> kDigitValue = [] {
  std::array<int, 256> value{};
  value.fill(kNotDigit);
  for (int d = 0; d < 16; ++d) {
    value[static_cast<unsigned char>(kDigits[d])] = d;
  }
  return value;
}();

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
    if (const int low = DigitAt(line, at); low != kNotDigit) {
      if (high == 0) {
        return false;  // a leading zero: not how the link writes a byte
      }
      value = high * 16 + low;
      ++at;
    }
    if (at >= line.size() || line[at++] != ' ') {
      return false;
    }
    bytes[k] = static_cast<std::uint8_t>(value);
  }
  return at == line.size();
}

std::string_view ByteText(std::uint8_t byte) {
  const auto& text = kText[byte];
  return {text.data(), static_cast<std::size_t>(text[3] - 1)};
}

char* Write(const std::uint8_t* bytes, char* out) {
  for (std::size_t k = 0; k < kBytes; ++k) {
    const auto& text = kText[bytes[k]];
    std::memcpy(out, text.data(), 3);
    out += text[3];
  }
  return out;
}

void Append(const std::uint8_t* bytes, std::string& out) {
  std::array<char, kMostChars + 1> text;
  out.append(text.data(), static_cast<std::size_t>(Write(bytes, text.data()) - text.data()));
}

}  // namespace loglines::dump
