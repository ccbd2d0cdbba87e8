// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The log's lines, oldest first, each with the time it arrived, until they are cleared.
//
// Each byte of a line is one character (Latin-1): the link's lines hold the box's bytes as they
// came. A line that is exactly a dump line (DumpText.h) is kept as its frame's 19 bytes and
// written out again whenever it is read, so a dump line with its time takes under 32 bytes;
// every other line is kept byte for byte. Appending never moves what is stored, a row is found
// in the same time however many there are, and reading back gives the text appended, cut to
// kMaxLineBytes.
//
// A line of the bytes the program sent to the box (AppendSent) is kept as its text without its
// mark, and flagged; whoever shows, copies or saves it puts kSentMark before it.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace loglines {

// "→ " in UTF-8: an arrow, which no line of the box's can hold, as each of its bytes is one
// Latin-1 character.
inline constexpr std::string_view kSentMark = "\xE2\x86\x92 ";

class Store {
 public:
  // A row's end offset in its page is 32-bit; the link's lines are a few hundred bytes at most.
  static constexpr std::size_t kMaxLineBytes = std::numeric_limits<std::uint32_t>::max();
  // Rows are counted in int; a line beyond this many is dropped.
  static constexpr int kMaxRows = std::numeric_limits<int>::max();

  // `arrived` is in milliseconds since 1970 UTC.
  void Append(std::string_view line, std::int64_t arrived);
  // A line of bytes sent to the box, `text` without its mark.
  void AppendSent(std::string_view text, std::int64_t arrived);
  int Count() const { return count_; }
  // The row's text (a sent row's without its mark), or empty for a row it does not have.
  std::string Text(int row) const;
  // 0 for a row it does not have.
  std::int64_t Arrived(int row) const;
  // Forgets every line.
  void Clear();
  // Changes on each Clear, so that what was learnt about a row can be dropped.
  int Generation() const { return generation_; }

  // A row as it is kept: its bytes, or, when `frame`, the 19 bytes of the frame it is the dump
  // line of; whether it is a sent row; and when it arrived. Valid until the next Append or Clear.
  struct Kept {
    std::string_view bytes;
    bool frame = false;
    bool sent = false;
    std::int64_t arrived = 0;
  };
  // Empty for a row it does not have.
  Kept At(int row) const;
  // Calls `visit(row, kept)` for the rows from `first` to `last` (both inside the store), in that
  // order or, backwards, from `last` to `first`, until it returns false.
  template <typename Visit>
  void Walk(int first, int last, bool forward, Visit&& visit) const;

 private:
  // Rows are kept in pages of a fixed number of rows: a full page is never written again, and an
  // append touches only the last one.
  static constexpr int kPageRows = 1024;
  struct Page {
    int firstRow = 0;
    int count = 0;
    std::int64_t firstArrived = 0;
    std::string bytes;
    std::array<std::uint32_t, kPageRows> ends;    // offset just past each row in `bytes`
    std::array<std::int32_t, kPageRows> arrived;  // milliseconds after firstArrived
    std::bitset<kPageRows> frame;
    std::bitset<kPageRows> sent;

    Kept At(int index) const {
      const auto i = static_cast<std::size_t>(index);
      const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
      return {std::string_view(bytes).substr(begin, ends[i] - begin), frame[i], sent[i],
              firstArrived + arrived[i]};
    }
  };

  void Add(std::string_view line, std::int64_t arrived, bool sent);

  // The page that holds the row, which the store has.
  std::size_t PageOf(int row) const;
  // Whether `page` can take one more row of `bytes` bytes that arrived then.
  static bool Takes(const Page& page, std::size_t bytes, std::int64_t arrived);

  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<int> pageFirstRow_;  // ascending, for the search of a row's page
  int count_ = 0;
  int generation_ = 0;
};

template <typename Visit>
void Store::Walk(int first, int last, bool forward, Visit&& visit) const {
  if (first > last) {
    return;
  }
  if (forward) {
    for (std::size_t p = PageOf(first); p < pages_.size(); ++p) {
      const Page& page = *pages_[p];
      const int end = std::min(page.count, last - page.firstRow + 1);
      for (int i = std::max(0, first - page.firstRow); i < end; ++i) {
        if (!visit(page.firstRow + i, page.At(i))) {
          return;
        }
      }
      if (page.firstRow + page.count > last) {
        return;
      }
    }
    return;
  }
  for (std::size_t p = PageOf(last) + 1; p-- > 0;) {
    const Page& page = *pages_[p];
    const int begin = std::max(0, first - page.firstRow);
    for (int i = std::min(page.count, last - page.firstRow + 1); i-- > begin;) {
      if (!visit(page.firstRow + i, page.At(i))) {
        return;
      }
    }
    if (page.firstRow <= first) {
      return;
    }
  }
}

}  // namespace loglines
