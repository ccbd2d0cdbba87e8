// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "record/Recording.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace record {

namespace {

#ifdef _WIN32
constexpr int kOpen = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT;
// -1 with errno, or with `special` set where a device stands at `path`. Emptied, or else written
// at its end.
int OpenFile(const std::string& path, bool empty, bool& special) {
  struct _stat64 status {};
  special = ::_stat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFMT) != _S_IFREG &&
            (status.st_mode & _S_IFMT) != _S_IFDIR;
  return special
             ? -1
             : ::_open(path.c_str(), kOpen | (empty ? _O_TRUNC : _O_APPEND), _S_IREAD | _S_IWRITE);
}
long long SizeOf(int fd) {
  return ::_lseeki64(fd, 0, SEEK_END);
}
long long WriteSome(int fd, const char* bytes, std::size_t size) {
  return ::_write(fd, bytes, static_cast<unsigned>(size));
}
int SyncFile(int fd) {
  return ::_commit(fd);
}
int CutFile(int fd, long long size) {
  return ::_chsize_s(fd, size) == 0 ? 0 : -1;
}
int CloseFile(int fd) {
  return ::_close(fd);
}
#else
bool IsSpecial(const struct stat& status) {
  return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}
// -1 with errno, or with `special` set where a device, a pipe or a socket stands at `path`.
// Looked at before it is opened: opening a pipe waits for a reader, and opening a serial port
// can wake what is on its line. Looked at again once open, in case another file was put in its
// place in between; the open does not wait then, and a pipe without a reader fails at once.
// Emptied, or else written at its end.
int OpenFile(const std::string& path, bool empty, bool& special) {
  struct stat status {};
  special = ::stat(path.c_str(), &status) == 0 && IsSpecial(status);
  if (special) {
    return -1;
  }
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (empty ? 0 : O_APPEND), 0666);
  if (fd < 0) {
    special = errno == ENXIO;
    return -1;
  }
  special = ::fstat(fd, &status) != 0 || IsSpecial(status);
  // Emptied only now that it is known to be a file; O_NONBLOCK does nothing to a regular file.
  if (special || (empty && ::ftruncate(fd, 0) != 0)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}
long long SizeOf(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}
long long WriteSome(int fd, const char* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}
int SyncFile(int fd) {
  return ::fsync(fd);
}
int CutFile(int fd, long long size) {
  return ::ftruncate(fd, static_cast<off_t>(size));
}
int CloseFile(int fd) {
  return ::close(fd);
}
#endif

std::string Reason(int error) {
  return std::generic_category().message(error);
}

}  // namespace

RecordingFile::~RecordingFile() {
  (void)RecordingFile::Close();  // nobody is left to tell; whoever wants to know closes first
}

std::string RecordingFile::Create(const std::string& path) {
  std::string failure = Open(path, true);
  return failure.empty() ? Write(HeaderLine()) : failure;
}

std::string RecordingFile::Append(const std::string& path) {
  return Open(path, false);
}

std::string RecordingFile::Open(const std::string& path, bool empty) {
  (void)RecordingFile::Close();  // the file before is given up; whoever wants to know closes first
  path_ = path;
  written_ = 0;
  broken_ = false;
  bool special = false;
  fd_ = OpenFile(path, empty, special);
  if (fd_ >= 0 && (written_ = SizeOf(fd_)) < 0) {
    const int error = errno;
    (void)Close();
    errno = error;
  }
  if (fd_ < 0) {
    return "cannot " + std::string(empty ? "create " : "open ") + path + ": " +
           (special ? std::string(kNotARegularFile) : Reason(errno));
  }
  return {};
}

std::string RecordingFile::Write(std::string_view text) {
  if (fd_ < 0 || broken_) {
    return path_ + " is not open for writing";
  }
  for (std::size_t done = 0; done < text.size();) {
    const long long count = WriteSome(fd_, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return Failed("cannot write to ", count < 0 ? errno : ENOSPC);
    }
    done += static_cast<std::size_t>(count);
  }
  // A pipe or a terminal has nothing to sync (EINVAL); the rows went all the same.
  if (SyncFile(fd_) != 0 && errno != EINVAL) {
    return Failed("cannot write to ", errno);
  }
  if (std::string gone = StillThere(); !gone.empty()) {
    broken_ = true;
    return gone;
  }
  written_ += static_cast<long long>(text.size());
  return {};
}

std::string RecordingFile::Failed(const std::string& doing, int error) {
  broken_ = true;
  // A row cut in half would make the whole file unreadable; the rows before it stay.
  CutFile(fd_, written_);
  return doing + path_ + ": " + Reason(error);
}

std::string RecordingFile::StillThere() const {
#ifdef _WIN32
  // Windows refuses to remove a file that is open, or the folder it is in.
  return {};
#else
  struct stat open {};
  struct stat named {};
  if (::fstat(fd_, &open) != 0 || ::stat(path_.c_str(), &named) != 0 ||
      open.st_dev != named.st_dev || open.st_ino != named.st_ino) {
    return path_ + " is gone: its folder was removed, or the file deleted or replaced";
  }
  return {};
#endif
}

std::string RecordingFile::Close() {
  if (fd_ < 0) {
    return {};
  }
  const int result = CloseFile(fd_);
  fd_ = -1;
  return result == 0 ? std::string() : "cannot close " + path_ + ": " + Reason(errno);
}

}  // namespace record
