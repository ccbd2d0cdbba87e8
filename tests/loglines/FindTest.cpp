// SPDX-License-Identifier: GPL-3.0-or-later
// The search: each match found in the text a row shows (dump lines included), wrapping round
// both ways, case folded within Latin-1, and never across two lines.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loglines/Find.h"
#include "tests/loglines/Lines.h"
#include "tests/support/RowName.h"

namespace {

using loglines::Find;
using loglines::Store;
using support::PrintTo;

// Row 1 and row 4 are dump lines, kept compact; the others are kept as text.
const std::vector<std::string> kLines = {
    "COM2 successfully opened...",
    "0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ",
    "Checksum error!",
    "\xC9t\xE9 \xB5 stra\xDF"
    "e \xD7 \xFE",  // Été µ straße × þ
    "10 0 FF 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 DF ",
    "Lost contact with the Lego Control Box!",
    "0 0 2E C5 x",
    "\xFF",  // ÿ
};

// A search starts next to row from, after it when forward and before it when not. With from at -1
// it starts at the first row or, backwards, at the last. The expected value is the row of the
// first match met, or -1 for none.
struct FindRow {
  const char* what;
  std::string text;
  int from;
  bool forward;
  int expected;
};

class FindsIn : public testing::TestWithParam<FindRow> {};

TEST_P(FindsIn, TheRowsAsTheyRead) {
  Store store;
  lines::Fill(store, kLines);
  // The dump cases mean something only if these rows are kept as frames. Kept as text, they would
  // pass without the search in frames being run at all.
  ASSERT_TRUE(store.At(1).frame && store.At(4).frame);

  EXPECT_EQ(Find(store, GetParam().text, GetParam().from, GetParam().forward), GetParam().expected);
}

// Capital and small Latin-1 letters lie 0x20 apart, but not every such pair is a letter pair. D7
// and F7 are signs, and DF and FF are two unrelated letters. The search for DF starts after row 3
// so that it meets the FF of row 7 first and must pass it by. The literal with DF is split before
// its E, which would otherwise be read as one more hex digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindsIn,
    testing::Values(FindRow{"StartOfADumpLine", "0 0 2E C5 0", -1, true, 1},
                    FindRow{"InsideADumpLine", "C5 0 0", -1, true, 1},
                    FindRow{"EndOfADumpLineWithItsSpace", "0 C ", -1, true, 1},
                    FindRow{"AWholeDumpLine", "10 0 FF 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 DF ", -1, true,
                            4},
                    FindRow{"DumpLineInLowerCase", "ff 1 0", -1, true, 4},
                    FindRow{"MoreThanADumpLineHolds", "10 0 FF 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 DF  ",
                            -1, true, -1},
                    FindRow{"DumpTextInATextLine", "2E C5 x", -1, true, 6},
                    FindRow{"DumpTextInBothKindsBackwards", "0 0 2E C5", -1, false, 6},
                    FindRow{"DumpTextInBothKindsAfterTheTextLine", "0 0 2E C5", 6, true, 1},
                    FindRow{"NotAcrossTwoLines", "opened...0 0", -1, true, -1},
                    FindRow{"NotFromATextLineIntoADumpLine",
                            "\xFE"
                            "10 0",
                            -1, true, -1},
                    FindRow{"OtherCase", "LOST CONTACT", -1, true, 5},
                    FindRow{"Latin1CapitalsFold", "\xC9T\xC9", -1, true, 3},
                    FindRow{"Latin1SmallFindsCapital", "\xE9t\xE9", -1, true, 3},
                    FindRow{"MicroSignMatchesItself", "\xB5", -1, true, 3},
                    FindRow{"SharpSMatchesItselfOnly", "STRASSE", -1, true, -1},
                    FindRow{"SharpS",
                            "STRA\xDF"
                            "E",
                            -1, true, 3},
                    FindRow{"SharpSIsNoCapitalOfYWithDiaeresis", "\xDF", 3, true, 3},
                    FindRow{"TimesSignIsNoCapitalOfDivisionSign", "\xF7", -1, true, -1},
                    FindRow{"CapitalThornFindsSmall", "\xDE", -1, true, 3},
                    FindRow{"Empty", "", -1, true, -1}, FindRow{"Nowhere", "absent", -1, true, -1}),
    support::RowName<FindRow>);

struct WrapRow {
  const char* what;
  int from;
  bool forward;
  int expected;
};

class Wraps : public testing::TestWithParam<WrapRow> {};

// "hit", in any case, in rows 1, 3 and 5 of seven, between dump lines.
TEST_P(Wraps, RoundTheEndBothWays) {
  Store store;
  // A dump line holds only hex digits and spaces, so the rows between can't match "hit".
  const std::string dump = lines::Dump(lines::Bytes(0, 1));
  lines::Fill(store, {dump, "a hit", dump, "HIT", dump, "hit!", dump});

  EXPECT_EQ(Find(store, "hit", GetParam().from, GetParam().forward), GetParam().expected);
}

// With seven rows, forward from 5 visits 6, 0 and then 1. Backwards from 1 visits 0, 6 and then 5.
// A start past the end, 7 or 99, acts like -1.
INSTANTIATE_TEST_SUITE_P(Starts, Wraps,
                         testing::Values(WrapRow{"FromNowhere", -1, true, 1},
                                         WrapRow{"FromNowhereBackwards", -1, false, 5},
                                         WrapRow{"PastTheEnd", 7, true, 1},
                                         WrapRow{"PastTheEndBackwards", 99, false, 5},
                                         WrapRow{"Next", 1, true, 3},
                                         WrapRow{"Previous", 5, false, 3},
                                         WrapRow{"AfterTheLastHit", 5, true, 1},
                                         WrapRow{"BeforeTheFirstHit", 1, false, 5},
                                         WrapRow{"FromTheLastRow", 6, true, 1},
                                         WrapRow{"FromTheFirstRowBackwards", 0, false, 5}),
                         support::RowName<WrapRow>);

TEST(Find, TheOnlyHitIsFoundFromItself) {
  Store store;
  lines::Fill(store, {"x", "needle", "y"});
  // The start row comes last in the circle, so it is reached only after the other rows have
  // failed. Leaving it out would turn these results into -1.
  EXPECT_EQ(Find(store, "needle", 1, true), 1);
  EXPECT_EQ(Find(store, "needle", 1, false), 1);
  EXPECT_EQ(Find(Store(), "needle", -1, true), -1);
}

// A dump line is searched without its text being written: every part of its text is found in it,
// and texts of its alphabet that are not part of it are not.
TEST(Find, InADumpLineAsInItsText) {
  std::uint32_t seed = 12345;
  // The fixed seed gives the same needles on every run, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, and the upper bits are used because the low bits of such a
  // generator repeat quickly. The result runs from 0 to below - 1.
  const auto random = [&seed](std::uint32_t below) {
    seed = seed * 1'103'515'245 + 12'345;
    return (seed >> 16) % below;
  };
  // The frames are chosen for the widths of their numbers: all one digit, all two digits, a change
  // from one to two between F and 10, and mixtures.
  for (const std::vector<std::uint8_t>& bytes :
       {lines::Bytes(0, 0), lines::Bytes(0xFF, 0), lines::Bytes(0x0E, 1), lines::Bytes(0x10, 0x11),
        lines::Bytes(0x2E, 0xC5)}) {
    const std::string text = lines::Dump(bytes);
    Store store;
    store.Append(text, 0);
    ASSERT_TRUE(store.At(0).frame);
    for (std::size_t at = 0; at < text.size(); ++at) {
      // Takes each length that still fits from each start, so matches that begin or end inside a
      // number or on a space are covered too. The 38 characters of the all-zero frame alone give
      // 741 pieces.
      for (std::size_t n = 1; at + n <= text.size(); ++n) {
        ASSERT_EQ(Find(store, text.substr(at, n), -1, true), 0)
            << text << " / " << text.substr(at, n);
      }
    }
    for (int tries = 0; tries < 20'000; ++tries) {
      std::string needle;
      for (std::uint32_t n = 1 + random(9); n > 0; --n) {
        // The literal has 16 digits and a space, so the indexes 0 to 16 never reach its final NUL.
        // It has no small letters, so the plain find below agrees with a search that folds case.
        needle += "0123456789ABCDEF "[random(17)];
      }
      ASSERT_EQ(Find(store, needle, -1, true), text.find(needle) != std::string::npos ? 0 : -1)
          << text << " / " << needle;
    }
  }
}

// Every match over many pages of both kinds of line, against a scan of each row's text.
TEST(Find, AgreesWithAScanOfEveryRow) {
  Store store;
  std::vector<std::string> texts;
  for (int row = 0; row < 4000; ++row) {
    texts.push_back(row % 5 == 0 ? "line " + std::to_string(row) + " 2E"
                                 : lines::Dump(lines::Bytes(row % 251, row % 7)));
    store.Append(texts.back(), row);
  }
  // The slow but plain reference: tries the rows one by one in search order. It compares case
  // exactly, which is enough because no needle below matches a row only by folding.
  const auto scan = [&](const std::string& text, int from, bool forward) {
    const int n = static_cast<int>(texts.size());
    for (int step = 1; step <= n; ++step) {
      // A start of -1 is replaced by the row just before the first one to visit: the last row when
      // forward, row 0 when backwards. Adding n keeps the sum from going negative, as in (0 - 1 +
      // 4000) % 4000 = 3999. Step n comes back to the start row itself.
      const int row =
          ((from < 0 ? (forward ? n - 1 : 0) : from) + (forward ? step : -step) + n) % n;
      if (texts[static_cast<std::size_t>(row)].find(text) != std::string::npos) {
        return row;
      }
    }
    return -1;
  };
  // The last needle needs neighbours that differ by 7, while the frames here step by 0 to 6. It is
  // in no row, so both searches must go the full circle and give -1.
  for (const std::string text : {"2E", "0 0 0", "F 1D", "line 3995", "FA 1 ", "0 E 15 1C 23 "}) {
    // 1023 and 1024 are the rows on either side of a page edge. From 0 backwards and from 3999
    // forward, the search has to wrap at its first step.
    for (const int from : {-1, 0, 1023, 1024, 2500, 3999}) {
      for (const bool forward : {true, false}) {
        ASSERT_EQ(Find(store, text, from, forward), scan(text, from, forward))
            << text << " from " << from << (forward ? " forward" : " backwards");
      }
    }
  }
}

}  // namespace
