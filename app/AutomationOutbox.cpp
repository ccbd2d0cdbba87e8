// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AutomationOutbox.h"

#include <string_view>
#include <utility>

#include "platform/AutomationEndpoint.h"

namespace app {

// Keeps one entry per client, under one mutex, from Open until Forget; without an entry the other
// calls do nothing. An entry is either direct, when Send writes the lines itself, or not, when
// Send only collects them for Take. A short write ends the direct state, and Drained brings it
// back once nothing is collected. Writers still open at the end are closed here.
AutomationOutbox::~AutomationOutbox() {
  for (const auto& [client, entry] : entries_) {
    platform::CloseWriter(entry.writer);
  }
}

bool AutomationOutbox::Send(int client, const std::vector<QByteArray>& lines) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(client);
  if (it == entries_.end()) {
    return false;  // a client being closed is sent nothing more
  }
  Entry& entry = it->second;
  std::size_t first = 0;  // the first line not wholly out
  std::size_t sent = 0;   // of that line
  if (entry.direct) {
    // Under the lock: the connections thread neither closes the writer nor writes to the client
    // meanwhile.
    std::vector<std::string_view> pieces;
    pieces.reserve(lines.size());
    for (const QByteArray& line : lines) {
      pieces.emplace_back(line.constData(), static_cast<std::size_t>(line.size()));
    }
    sent = platform::WriteNow(entry.writer, pieces);
    // Turns the byte count into a place among the lines: with lines of 10, 20 and 30 bytes and 15
    // sent, the first is passed over, leaving `first` at 1 and `sent` at 5.
    while (first < lines.size() && sent >= static_cast<std::size_t>(lines[first].size())) {
      sent -= static_cast<std::size_t>(lines[first].size());
      ++first;
    }
    if (first == lines.size()) {
      return false;
    }
    entry.direct = false;
  }
  // The offset belongs to the first line held. Lines already waiting keep theirs: direct was off
  // then, so this call wrote nothing.
  if (entry.handed.lines.empty()) {
    entry.handed.sent = sent;
  }
  entry.handed.lines.insert(entry.handed.lines.end(),
                            lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
  return !std::exchange(entry.told, true);
}

void AutomationOutbox::Open(int client, std::intptr_t descriptor) {
  const std::intptr_t writer = platform::OpenWriter(descriptor);
  const std::lock_guard lock(mutex_);
  entries_[client] = {.writer = writer, .direct = writer >= 0, .told = false, .handed = {}};
}

AutomationOutbox::Handed AutomationOutbox::Take(int client) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(client);
  if (it == entries_.end()) {
    return {};
  }
  it->second.direct = false;
  it->second.told = false;
  return std::exchange(it->second.handed, {});
}

void AutomationOutbox::Drained(int client) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(client);
  // A Send since the last Take may have left lines here; writing directly now would let later ones
  // overtake them.
  if (it != entries_.end() && it->second.handed.lines.empty() && it->second.writer >= 0) {
    it->second.direct = true;
  }
}

AutomationOutbox::Handed AutomationOutbox::Forget(int client) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(client);
  if (it == entries_.end()) {
    return {};
  }
  platform::CloseWriter(it->second.writer);
  Handed handed = std::move(it->second.handed);
  entries_.erase(it);
  return handed;
}

}  // namespace app
