// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A cap on the size of this process's files, standing in for a disk that fills up: a write past
// it fails with EFBIG instead of raising SIGXFSZ. The limit and the signal's handler as they were
// come back when it goes, also when a test returns early on a failed check.

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace support {

class FileSizeLimit {
 public:
  FileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    handler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    Lift();
    ::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  void Cap(std::size_t bytes) {
    rlimit capped = old_;
    capped.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &capped);
  }
  void Lift() { ::setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
  void (*handler_)(int) = SIG_DFL;
};

}  // namespace support
