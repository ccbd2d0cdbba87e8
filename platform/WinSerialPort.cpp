// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port on the Win32 comm calls, synchronous (not overlapped) throughout.

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/OpenHints.h"
#include "platform/SerialPort.h"

namespace platform {

namespace {

// A read returns at once with what has arrived, possibly nothing. A synchronous write returns
// after at most this long with what the port took by then, and the link writes the rest on its
// next ticks: a long send holds the caller's thread for a slice at a time, never for its whole
// length. The slice is long enough for the greeting (34 bytes, about 35 ms at 9600 baud).
constexpr DWORD kWriteSliceMs = 50;
constexpr COMMTIMEOUTS kImmediate = {MAXDWORD, 0, 0, 0, kWriteSliceMs};

class WinSerialPort final : public device::SerialPort {
 public:
  ~WinSerialPort() override { Close(); }

  OpenResult Open(const std::string& name) override {
    Close();
    // CreateFileA takes paths up to MAX_PATH, its end included.
    if (std::string problem = NameProblem(name, name.size(), MAX_PATH - 1); !problem.empty()) {
      return NotOpened(std::move(problem));
    }
    handle_ = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) {
      found_ = DCB{};
      found_->DCBlength = sizeof(DCB);
      if (::GetCommState(handle_, &*found_) == 0) {
        found_.reset();
      }
      return {.opened = true, .detail = {}, .reason = {}};
    }
    // Share mode 0 makes Windows refuse a port that another program holds with access denied.
    switch (::GetLastError()) {
      case ERROR_ACCESS_DENIED:
        return Refused(InUseHint(name));
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return NotOpened(NoPortReason(name));
      default:
        return NotOpened({});
    }
  }

  bool ReadSettings() override {
    settings_ = DCB{};
    settings_.DCBlength = sizeof(DCB);
    return IsOpen() && ::GetCommState(handle_, &settings_) != 0;
  }

  bool ApplyLineSettings() override {
    settings_.BaudRate = CBR_9600;
    settings_.ByteSize = 8;
    settings_.Parity = NOPARITY;
    settings_.StopBits = ONESTOPBIT;
    return IsOpen() && ::SetCommState(handle_, &settings_) != 0;
  }

  bool ApplyTimeouts() override { return SetTimeouts(kImmediate); }

  std::size_t Read(std::span<std::uint8_t> into, std::uint32_t waitMs) override {
    if (!IsOpen() || into.empty()) {
      return 0;
    }
    // The documented special case of both read values at MAXDWORD: return at once with what has
    // arrived, else with the first byte that arrives within the constant, else empty. Wine (8.0)
    // keeps to it for a read of one byte, which is all the handshake asks for; a longer read there
    // waits out the whole constant before it returns what came.
    const bool waiting = waitMs > 0 && SetTimeouts({MAXDWORD, MAXDWORD,
                                                    std::min<DWORD>(waitMs, MAXDWORD - 1), 0, 0});
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(into.size(), MAXDWORD));
    const bool ok = ::ReadFile(handle_, into.data(), wanted, &count, nullptr) != 0;
    if (waiting) {
      SetTimeouts(kImmediate);
      // A port that has gone away fails at once; sleeping out the wait keeps the caller's wait
      // loop from spinning on it.
      if (!ok) {
        ::Sleep(waitMs);
      }
    }
    return ok ? count : 0;
  }

  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    if (!IsOpen() || bytes.empty()) {
      return 0;
    }
    DWORD count = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    ::WriteFile(handle_, bytes.data(), size, &count, nullptr);
    return count;
  }

  std::size_t Unsent() const override {
    COMSTAT status{};
    DWORD errors = 0;
    return IsOpen() && ::ClearCommError(handle_, &errors, &status) != 0 ? status.cbOutQue : 0;
  }

  void DiscardOutput() override {
    if (IsOpen()) {
      ::PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
    }
  }

  void Close() override {
    if (IsOpen()) {
      if (found_) {
        // What was written goes out at the line's speed before the speed is given back.
        ::FlushFileBuffers(handle_);
        ::SetCommState(handle_, &*found_);
        found_.reset();
      }
      ::CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
  }

 private:
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool SetTimeouts(COMMTIMEOUTS timeouts) {
    return IsOpen() && ::SetCommTimeouts(handle_, &timeouts) != 0;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DCB settings_{};
  // As the port was found, given back on Close as terminal programs do.
  std::optional<DCB> found_;
};

}  // namespace

// Windows keeps a port's name when an adapter comes back: there are no stable names to follow.
std::unique_ptr<device::SerialPort> CreateSerialPort(const std::string& /*stableNames*/) {
  return std::make_unique<WinSerialPort>();
}

std::string SystemPortPath(const std::string& name) {
  return name;
}

}  // namespace platform
