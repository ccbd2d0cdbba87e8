// SPDX-License-Identifier: GPL-3.0-or-later
#include "loglines/Export.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "loglines/DumpText.h"

namespace loglines {

namespace {

// Checked only after a whole row is appended, so a piece can exceed this by part of a row, and no
// row is split between pieces.
constexpr std::size_t kPiece = 1 << 20;

}  // namespace

void AppendRow(const TimeOfDay& time, Stamp stamp, const Store::Kept& row, std::string& out) {
  if (stamp == Stamp::kDateTime) {
    time.AppendDateTime(row.arrived, out);
  } else {
    std::array<char, TimeOfDay::kChars> text{};
    time.Write(row.arrived, text.data());
    out.append(text.data(), text.size());
  }
  out += '\t';
  if (row.sent) {
    out += kSentMark;
  }
  if (row.frame) {  // digits and spaces only
    dump::Append(reinterpret_cast<const std::uint8_t*>(row.bytes.data()), out);
  } else {
    for (const char c : row.bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\n' || c == '\r') {
        out += ' ';
      } else if (byte < 0x80) {
        out += c;
      } else {  // a Latin-1 character in UTF-8
        // Two bytes are enough for 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
  }
  out += '\n';
}

bool WriteRows(const Store& store, const TimeOfDay& time, int first, int last,
               const std::function<bool(std::string_view)>& sink, Stamp stamp) {
  // An empty store makes `last` -1, so the call returns true without reaching `sink`.
  last = std::min(last, store.Count() - 1);
  if (first < 0 || first > last) {
    return true;
  }
  std::string out;
  out.reserve(kPiece + 1024);
  bool going = true;
  store.Walk(first, last, true, [&](int, const Store::Kept& kept) {
    AppendRow(time, stamp, kept, out);
    if (out.size() >= kPiece) {
      // `out` is reused for the next piece, so the view `sink` gets holds only during the call.
      going = sink(out);
      out.clear();
    }
    return going;
  });
  // Rows left over from the last full piece go out here; after a refusal `going` is false and
  // `sink` isn't called again.
  return going && (out.empty() || sink(out));
}

}  // namespace loglines
