// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/LogText.h"

#include <QDateTime>

namespace window {

std::string LogText(const QString& text) {
  return text.toLatin1().toStdString();
}

std::string WithNameShown(std::string line, const std::string& utf8Name) {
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
