// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/LogFile.h"

#include <utility>

#include "loglines/Export.h"
#include "window/LogText.h"

namespace window {

LogFile::LogFile(const FileWriter::FileMaker& makeFile)
    : time_(LocalUtcOffset), writer_(FileWriter::Opening::kAppend, makeFile) {
  connect(&writer_, &FileWriter::Failed, this, &LogFile::Failed);
}

// Open() marks the writer open at once, before its thread has touched the disk, so `earlier` is
// accepted here and queued ahead of the lines Add() brings later.
void LogFile::Start(const std::string& path, std::string earlier) {
  writer_.Open(path);
  if (!earlier.empty()) {
    writer_.Write(std::move(earlier));
  }
}

void LogFile::Add(std::string_view line, std::int64_t arrived, bool sent) {
  // Checked before the row is formatted, which would be wasted work while nothing is logged.
  if (!Logging()) {
    return;
  }
  std::string text;
  loglines::AppendRow(time_, loglines::Stamp::kDateTime,
                      {.bytes = line, .frame = false, .sent = sent, .arrived = arrived}, text);
  writer_.Write(std::move(text));
}

void LogFile::Stop() {
  writer_.Close();
}

}  // namespace window
