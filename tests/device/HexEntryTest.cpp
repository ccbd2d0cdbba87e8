// SPDX-License-Identifier: GPL-3.0-or-later
// The raw command entry's parser on its own; the window's rows (MainWindowTest rawEntry) check
// that a click hands what it gives to the link.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "device/HexEntry.h"
#include "tests/support/RowName.h"

namespace {

using device::ByteString;
using support::PrintTo;

struct HexRow {
  const char* what;
  std::string text;
  std::optional<ByteString> bytes;  // nothing: nothing is sent
};

class HexEntry : public testing::TestWithParam<HexRow> {};

TEST_P(HexEntry, GivesTheBytesOfEveryTwoDigits) {
  EXPECT_EQ(device::ParseHexEntry(GetParam().text), GetParam().bytes) << GetParam().text;
}

ByteString EveryByteValue() {
  ByteString all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<std::uint8_t>(b));
  }
  return all;
}

std::string EveryByteValueInHex() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int b = 0; b < 256; ++b) {
    text += kDigits[b / 16];
    text += kDigits[b % 16];
    text += b % 2 == 0 ? " " : "-";
  }
  return text;
}

// The worked examples of the entry's description first, then the edges around them.
INSTANTIATE_TEST_SUITE_P(
    Examples, HexEntry,
    testing::Values(HexRow{"AllOnLowerCaseWithABlank", "91 ff", ByteString{0x91, 0xFF}},
                    HexRow{"AllOffWithoutBlanks", "90FF", ByteString{0x90, 0xFF}},
                    HexRow{"SkippedCharactersEvenBetweenTheDigitsOfAByte", "9 1, f-f",
                           ByteString{0x91, 0xFF}},
                    HexRow{"PowerCommand", "b3 01", ByteString{0xB3, 0x01}},
                    HexRow{"AZeroByteIsAByte", "00", ByteString{0x00}},
                    HexRow{"ThePrefixZeroCountsSoTheDigitsAreOdd", "0x91", std::nullopt},
                    HexRow{"EachPrefixZeroCounts", "0x09 0x10", ByteString{0x00, 0x90, 0x10}},
                    HexRow{"OddDigitsSendNotEvenTheWholeBytes", "123", std::nullopt},
                    HexRow{"TheEOfAWordIsADigit", "hello", std::nullopt},
                    HexRow{"EmptyTextIsAnEmptyByteString", "", ByteString{}},
                    HexRow{"NoDigitAtAllIsAnEmptyByteString", "zz", ByteString{}}),
    support::RowName<HexRow>);

INSTANTIATE_TEST_SUITE_P(
    Edges, HexEntry,
    testing::Values(
        HexRow{"UpperAndLowerCaseAlike", "aBcD Ef", ByteString{0xAB, 0xCD, 0xEF}},
        HexRow{"LettersBeyondFAreSkipped", "g1h2", ByteString{0x12}},
        HexRow{"EveryByteValueOnceInOneString", EveryByteValueInHex(), EveryByteValue()},
        // UTF-8: "ä" is C3 A4, fullwidth "Ａ" EF BC A1; none of those bytes is an ASCII digit.
        HexRow{"NonAsciiLettersAreNoDigits",
               "\xC3\xA4"
               "1\xEF\xBC\xA1"
               "2",
               ByteString{0x12}},
        HexRow{"ALoneDigitAmongSeparators", " , 7 - ", std::nullopt},
        HexRow{"ControlCharactersAndANulAreSkipped", std::string("a\tb\0c\nd", 7),
               ByteString{0xAB, 0xCD}}),
    support::RowName<HexRow>);

}  // namespace
