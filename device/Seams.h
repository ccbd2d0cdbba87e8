// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The three small interfaces through which the device link reaches the world. The program gives it
// the real ones (platform/); tests give it fakes whose clock and timers they drive by hand.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace device {

// One serial port, opened by name. All calls are synchronous and none of them throws.
class SerialPort {
 public:
  struct OpenResult {
    bool opened = false;
    // When the open failed for a reason the operator can mend (no permission, port held by another
    // program): one line for the log that says what to do. Empty when there is nothing more to say.
    std::string detail;
    // Why the open failed, in words for the operator beside the failure's message: the detail
    // again, or a reason that takes no log line of its own (a name that names no port). Empty when
    // the platform does not know.
    std::string reason;
  };

  virtual ~SerialPort() = default;

  // Opens the port for exclusive use. A failed open leaves nothing open.
  [[nodiscard]] virtual OpenResult Open(const std::string& name) = 0;
  // Reads the port's current line settings and keeps them for ApplyLineSettings.
  [[nodiscard]] virtual bool ReadSettings() = 0;
  // Applies 9600 baud, 8 data bits, no parity, one stop bit on top of the settings read, on an
  // 8-bit-clean line; every other setting stays as read where the platform allows it.
  [[nodiscard]] virtual bool ApplyLineSettings() = 0;
  // Makes every read return at once with what has already arrived.
  [[nodiscard]] virtual bool ApplyTimeouts() = 0;
  // Reads at most into.size() bytes and returns how many arrived (0 on failure or when the port is
  // gone). With waitMs > 0 it waits up to that long for the first byte instead of returning empty
  // at once; it returns as soon as one byte is there.
  virtual std::size_t Read(std::span<std::uint8_t> into, std::uint32_t waitMs = 0) = 0;
  // Writes what the port takes at once, without waiting for room, and returns how many bytes that
  // was: fewer than given while the port's buffer is full (the link keeps the rest and writes it
  // as the port drains), none when the port is gone.
  virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
  // Drops the bytes written but not yet gone out on the line, where the platform can, so that
  // what is written next goes out first.
  virtual void DiscardOutput() {}
  // How many bytes written are not yet gone out on the line, where the platform knows; else 0.
  virtual std::size_t Unsent() const { return 0; }
  // Closes the port if it is open.
  virtual void Close() = 0;
  // While the port is open: another name of it that the system keeps for the same device when
  // it comes back under another name (a USB adapter's /dev/serial/by-id link), empty when there
  // is none or it is the name opened.
  virtual std::string StableName() const { return {}; }
  // While the port is open, where the platform can offer one: a descriptor that polls readable
  // whenever a Read would return bytes at once, writable whenever a Write would take bytes, and
  // both for good once the port has gone away (its Reads then return nothing). -1 when there is
  // none; only the platform's own timers use it.
  virtual int ReadinessHandle() const { return -1; }
};

// Milliseconds from an arbitrary start, as an unsigned 32-bit number that wraps after about
// 49.7 days. Elapsed times are always the unsigned difference of two readings.
class TickCounter {
 public:
  virtual ~TickCounter() = default;
  virtual std::uint32_t Now() = 0;
};

// A periodic timer whose ticks arrive on the thread that owns the link. Enabling it starts a full
// interval; enabling it while it is enabled changes nothing.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetInterval(std::uint32_t ms) = 0;
  virtual std::uint32_t Interval() const = 0;
  virtual void SetHandler(std::function<void()> handler) = 0;
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  virtual std::unique_ptr<Timer> CreateTimer() = 0;
  // The timer whose handler polls `port` and ends the link after more than `silenceMs` without a
  // byte. Its ticks must come at least as often as that handler needs them: whenever the port has
  // bytes to read, and more than `silenceMs` after the last tick that found bytes. A plain timer
  // that ticks every interval does this, and is what a factory gives unless it knows better.
  virtual std::unique_ptr<Timer> CreatePollTimer(SerialPort& port, std::uint32_t silenceMs) {
    static_cast<void>(port);
    static_cast<void>(silenceMs);
    return CreateTimer();
  }
  // The timer whose handler writes what waits for `port` and gives up after more than `stallMs`
  // in which the port took no byte. Its ticks must come whenever the port can take bytes, and more
  // than `stallMs` after the last tick at which it could. A plain timer that ticks every interval
  // does this.
  virtual std::unique_ptr<Timer> CreateWriteTimer(SerialPort& port, std::uint32_t stallMs) {
    static_cast<void>(port);
    static_cast<void>(stallMs);
    return CreateTimer();
  }
};

// What a link is built on. The objects must outlive the link.
struct Seams {
  SerialPort& port;
  TickCounter& clock;
  TimerFactory& timers;
};

}  // namespace device
