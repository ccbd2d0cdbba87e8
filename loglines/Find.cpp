// SPDX-License-Identifier: GPL-3.0-or-later
#include "loglines/Find.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loglines/DumpText.h"

namespace loglines {

namespace {

constexpr std::array<unsigned char, 256> kFold = [] {
  std::array<unsigned char, 256> fold{};
  for (std::size_t c = 0; c < 256; ++c) {
    // A-Z, and the Latin-1 capitals but the multiplication sign.
    const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    fold[c] = static_cast<unsigned char>(capital ? c + 0x20 : c);
  }
  return fold;
}();

unsigned char Folded(char c) {
  return kFold[static_cast<unsigned char>(c)];
}

std::string Folded(std::string_view text) {
  std::string folded;
  for (const char c : text) {
    folded += static_cast<char>(Folded(c));
  }
  return folded;
}

// Where a folded text lies in the dump line of a frame, worked out on the frame's bytes without
// writing the line: the text is the end of one number, then whole numbers, then the start of one
// more, with single spaces between them (or, without a space, a part of one number).
class DumpPattern {
 public:
  explicit DumpPattern(std::string_view folded) {
    std::array<std::string, 256> numbers;
    for (std::size_t value = 0; value < numbers.size(); ++value) {
      for (const char c : dump::ByteText(static_cast<std::uint8_t>(value))) {
        numbers[value] += static_cast<char>(Folded(c));
      }
    }
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0;;) {
      const std::size_t space = folded.find(' ', at);
      pieces.push_back(folded.substr(at, space - at));
      if (space == std::string_view::npos) {
        break;
      }
      at = space + 1;
    }
    for (std::size_t value = 0; value < numbers.size(); ++value) {
      const std::string_view number = numbers[value];
      first_[value] = pieces.size() == 1 ? number.find(pieces.front()) != std::string_view::npos
                                         : number.ends_with(pieces.front());
      last_[value] = number.starts_with(pieces.back());
    }
    hasLast_ = pieces.size() > 1 && !pieces.back().empty();
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
      const auto whole = std::find(numbers.begin(), numbers.end(), pieces[i]);
      if (whole == numbers.end()) {
        return;  // a number that no byte is written as
      }
      wholes_.push_back(static_cast<std::uint8_t>(whole - numbers.begin()));
    }
    const auto any = [](const std::array<bool, 256>& bytes) {
      return std::find(bytes.begin(), bytes.end(), true) != bytes.end();
    };
    possible_ = any(first_) && (!hasLast_ || any(last_));
  }

  bool In(const std::uint8_t* bytes) const {
    if (!possible_) {
      return false;  // most texts: a letter beyond F, say
    }
    // The numbers after the first one that the text covers.
    const std::size_t after = wholes_.size() + (hasLast_ ? 1 : 0);
    for (std::size_t at = 0; at + after < dump::kBytes; ++at) {
      if (!first_[bytes[at]]) {
        continue;
      }
      std::size_t i = 0;
      while (i < wholes_.size() && bytes[at + 1 + i] == wholes_[i]) {
        ++i;
      }
      if (i == wholes_.size() && (!hasLast_ || last_[bytes[at + 1 + i]])) {
        return true;
      }
    }
    return false;
  }

 private:
  std::array<bool, 256> first_{};  // bytes whose number can begin the text
  std::vector<std::uint8_t> wholes_;
  bool hasLast_ = false;
  std::array<bool, 256> last_{};  // bytes whose number can end it, when hasLast_
  bool possible_ = false;
};

// Boyer-Moore-Horspool over folded characters.
class Needle {
 public:
  explicit Needle(std::string_view text) : needle_(Folded(text)), inDumpLines_(needle_) {
    skip_.fill(needle_.size());
    for (std::size_t i = 0; i + 1 < needle_.size(); ++i) {
      skip_[static_cast<unsigned char>(needle_[i])] = needle_.size() - 1 - i;
    }
  }

  bool In(std::string_view hay) const {
    const std::size_t m = needle_.size();
    const auto last = static_cast<unsigned char>(needle_[m - 1]);
    for (std::size_t at = 0; at + m <= hay.size();) {
      const unsigned char end = Folded(hay[at + m - 1]);
      if (end == last) {
        std::size_t i = 0;
        while (i + 1 < m && Folded(hay[at + i]) == static_cast<unsigned char>(needle_[i])) {
          ++i;
        }
        if (i + 1 >= m) {
          return true;
        }
      }
      at += skip_[end];
    }
    return false;
  }

  bool In(const Store::Kept& kept) const {
    return kept.frame ? inDumpLines_.In(reinterpret_cast<const std::uint8_t*>(kept.bytes.data()))
                      : In(kept.bytes);
  }

  // The first row from `first` to `last` (or, backwards, the last) that holds the needle, or -1.
  int Search(const Store& store, int first, int last, bool forward) const {
    int found = -1;
    store.Walk(first, last, forward, [&](int row, const Store::Kept& kept) {
      if (In(kept)) {
        found = row;
        return false;
      }
      return true;
    });
    return found;
  }

 private:
  std::string needle_;
  DumpPattern inDumpLines_;
  std::array<std::size_t, 256> skip_{};
};

}  // namespace

int Find(const Store& store, std::string_view text, int from, bool forward) {
  if (text.empty() || store.Count() == 0) {
    return -1;
  }
  const Needle needle(text);
  const int last = store.Count() - 1;
  if (from < 0 || from > last) {
    from = forward ? last : 0;  // so that the search starts at the first (or last) row
  }
  if (forward) {
    const int after = needle.Search(store, from + 1, last, true);
    return after >= 0 ? after : needle.Search(store, 0, from, true);
  }
  const int before = needle.Search(store, 0, from - 1, false);
  return before >= 0 ? before : needle.Search(store, from, last, false);
}

}  // namespace loglines
