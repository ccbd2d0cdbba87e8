// SPDX-License-Identifier: GPL-3.0-or-later
#include "loglines/Store.h"

#include "loglines/DumpText.h"

namespace loglines {

namespace {

// Whether a - b is an int32 (the test of the difference first keeps it from overflowing int64).
bool DifferenceFits(std::int64_t a, std::int64_t b) {
  using Wide = std::numeric_limits<std::int64_t>;
  using Narrow = std::numeric_limits<std::int32_t>;
  if (b >= 0 ? a < Wide::min() + b : a > Wide::max() + b) {
    return false;
  }
  return a - b >= Narrow::min() && a - b <= Narrow::max();
}

}  // namespace

bool Store::Takes(const Page& page, std::size_t bytes, std::int64_t arrived) {
  return page.count < kPageRows && bytes <= kMaxLineBytes - page.bytes.size() &&
         DifferenceFits(arrived, page.firstArrived);
}

void Store::Append(std::string_view line, std::int64_t arrived) {
  Add(line, arrived, false);
}

void Store::AppendSent(std::string_view text, std::int64_t arrived) {
  Add(text, arrived, true);
}

void Store::Add(std::string_view line, std::int64_t arrived, bool sent) {
  if (count_ == kMaxRows) {
    return;
  }
  line = line.substr(0, kMaxLineBytes);
  std::array<std::uint8_t, dump::kBytes> frame{};
  // Sent bytes may read like a frame's dump line, and must not show as one.
  const bool isFrame = !sent && dump::Parse(line, frame.data());
  const std::size_t size = isFrame ? frame.size() : line.size();

  if (pages_.empty() || !Takes(*pages_.back(), size, arrived)) {
    if (!pages_.empty()) {
      pages_.back()->bytes.shrink_to_fit();  // a page of text lines has grown past its room
    }
    auto page = std::make_unique<Page>();
    page->firstRow = count_;
    page->firstArrived = arrived;
    // Room for a page of dump lines, taken at once so that such a page is never copied as it fills.
    page->bytes.reserve(std::max(std::size_t{kPageRows} * dump::kBytes, size));
    pages_.push_back(std::move(page));
    pageFirstRow_.push_back(count_);
  }
  Page& page = *pages_.back();
  if (isFrame) {
    page.bytes.append(reinterpret_cast<const char*>(frame.data()), frame.size());
  } else {
    page.bytes.append(line);
  }
  const auto i = static_cast<std::size_t>(page.count);
  page.ends[i] = static_cast<std::uint32_t>(page.bytes.size());
  page.arrived[i] = static_cast<std::int32_t>(arrived - page.firstArrived);
  page.frame[i] = isFrame;
  page.sent[i] = sent;
  ++page.count;
  ++count_;
}

std::size_t Store::PageOf(int row) const {
  return static_cast<std::size_t>(
      std::upper_bound(pageFirstRow_.begin(), pageFirstRow_.end(), row) - pageFirstRow_.begin() -
      1);
}

Store::Kept Store::At(int row) const {
  if (row < 0 || row >= count_) {
    return {};
  }
  const Page& page = *pages_[PageOf(row)];
  return page.At(row - page.firstRow);
}

std::string Store::Text(int row) const {
  const Kept kept = At(row);
  if (!kept.frame) {
    return std::string(kept.bytes);
  }
  std::string text;
  dump::Append(reinterpret_cast<const std::uint8_t*>(kept.bytes.data()), text);
  return text;
}

std::int64_t Store::Arrived(int row) const {
  return At(row).arrived;
}

void Store::Clear() {
  pages_.clear();
  pages_.shrink_to_fit();
  pageFirstRow_.clear();
  pageFirstRow_.shrink_to_fit();
  count_ = 0;
  ++generation_;
}

}  // namespace loglines
