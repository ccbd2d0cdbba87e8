// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file a recording or the log is written to as it grows, on the operating system's own calls.
// Every write goes through to the medium before it returns, and a failed write leaves the file
// holding exactly the rows (or lines) written before it, so that the file stays readable whatever
// the disk does.
//
// It is written in place, not to a temporary file renamed at the end: the rows so far must
// survive a crash, and the program writes no file beyond the one the operator named.

#include <string>
#include <string_view>

namespace record {

// Its calls are virtual so that a test can put a disk that hangs under them.
class RecordingFile {
 public:
  RecordingFile() = default;
  virtual ~RecordingFile();
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  // Creates the file at `path`, or empties the one there, and writes the header row. Returns why
  // it could not, or nothing. A device, a pipe or a socket at `path` is refused untouched,
  // without waiting for a reader: rows written there could never be read back.
  [[nodiscard]] virtual std::string Create(const std::string& path);
  // Opens the file at `path` to write at its end, making it if there is none; what it held stays.
  // Refuses what Create refuses; a failed write cuts the file back to the end of the last write
  // that went through, never into what it held before.
  [[nodiscard]] virtual std::string Append(const std::string& path);

  // Writes whole rows. Returns why they could not be written, or nothing; after a failure the
  // file holds what was written before the call, and further writes are refused. A file whose
  // path no longer leads to it (its folder removed, the file deleted or replaced) is a failure
  // too: what is written to it could never be read.
  [[nodiscard]] virtual std::string Write(std::string_view text);

  // Closes the file; returns why closing failed, or nothing.
  [[nodiscard]] virtual std::string Close();

  bool IsOpen() const { return fd_ >= 0; }
  // The bytes in the file: what it held when it was opened and the whole rows written since.
  long long Size() const { return written_; }

 private:
  // Emptied, or else kept and written at its end.
  std::string Open(const std::string& path, bool empty);
  std::string Failed(const std::string& doing, int error);
  std::string StillThere() const;

  int fd_ = -1;
  std::string path_;
  long long written_ = 0;  // bytes of whole rows (or lines) in the file
  bool broken_ = false;
};

}  // namespace record
