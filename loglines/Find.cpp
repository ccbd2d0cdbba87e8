// SPDX-License-Identifier: GPL-3.0-or-later
#include "loglines/Find.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

// Boyer-Moore-Horspool over folded characters.
class Needle {
 public:
  explicit Needle(std::string_view text) {
    for (const char c : text) {
      needle_ += static_cast<char>(Folded(c));
    }
    skip_.fill(needle_.size());
    for (std::size_t i = 0; i + 1 < needle_.size(); ++i) {
      skip_[static_cast<unsigned char>(needle_[i])] = needle_.size() - 1 - i;
    }
    // A dump line shows digits, the letters A to F and spaces only.
    inDumpLines_ = needle_.size() <= dump::kMostChars &&
                   needle_.find_first_not_of("0123456789abcdef ") == std::string::npos;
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
    if (!kept.frame) {
      return In(kept.bytes);
    }
    if (!inDumpLines_) {
      return false;
    }
    std::array<char, dump::kMostChars + 1> text;
    const char* end =
        dump::Write(reinterpret_cast<const std::uint8_t*>(kept.bytes.data()), text.data());
    return In(std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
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
  std::array<std::size_t, 256> skip_{};
  bool inDumpLines_ = false;
};

}  // namespace

unsigned char Fold(unsigned char c) {
  return kFold[c];
}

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
