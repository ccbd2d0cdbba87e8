// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/LogText.h"

#include <QDateTime>
#include <algorithm>

#include "device/DumpText.h"

namespace window {

std::string LogText(const QString& text) {
  return text.toLatin1().toStdString();
}

std::string SentText(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) {
      text += ' ';
    }
    text += device::dump::kDigits[byte >> 4];
    text += device::dump::kDigits[byte & 0x0F];
  }
  return text;
}

std::string WithNameShown(std::string line, const std::string& utf8Name) {
  // An ASCII name (the usual one) reads the same in Latin-1: nothing to replace, and no
  // conversion through QString for every frame's line.
  if (std::all_of(utf8Name.begin(), utf8Name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return line;
  }
  const std::string shown = LogText(QString::fromStdString(utf8Name));
  if (utf8Name.empty() || shown == utf8Name) {
    return line;
  }
  for (std::size_t at = line.find(utf8Name); at != std::string::npos;
       at = line.find(utf8Name, at + shown.size())) {
    line.replace(at, utf8Name.size(), shown);
  }
  return line;
}

std::int64_t LocalUtcOffset(std::int64_t utcMs) {
  return QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc();
}

}  // namespace window
