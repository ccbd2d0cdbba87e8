// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TLDInterface: the link to the Lego Control Box on one serial port at 9600 baud 8N1. It wakes the
// box with a 34-byte greeting, keeps it awake with the byte 0x02 every 1900 ms, takes its 19-byte
// sensor frames, sends two-byte output commands and closes with all outputs off. The bytes are
// laid out in Protocol.h, the frame in SensorFrame.h.
//
// Nothing here throws and nothing blocks for long, except Connect, which holds the caller for the
// handshake (at most five attempts of 200 ms); StartConnect runs the same handshake from the
// link's timers instead, and so does the link when it reconnects by itself. Writes never wait: what
// the port does not take at once waits in the link's queue, in order, and goes out as the port
// drains, while frames are read as ever; a port that takes no byte for 2000 ms longer than the line
// needs for what it took last ends the send. Every failure becomes a log line (OnLog), a code
// (OnError) or both, the log line first. Events are raised synchronously and only when assigned; a
// handler may call back into the link (the window does so from OnDisconnect).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/Seams.h"
#include "device/SensorFrame.h"

namespace device {

// A counted string of bytes that may hold zero bytes.
using ByteString = std::vector<std::uint8_t>;

enum TLDError : int {
  leOpenPort = 0,
  leNoContact = 1,
  leSendError = 2,
  leChecksum = 3,
  leSynch = 4,
  leStopped = 5,
};

inline constexpr std::array<std::string_view, 6> ErrorMessages = {
    "Could not open serial port",
    "No contact with the Lego Brick",
    "Send error",
    "Checksum error",
    "Synch error",
    "Stopped!",
};

// A set of output numbers 0..7 (shown to the operator as outputs 1..8); on the line a mask byte in
// which bit n stands for output n.
class TLDOutputs {
 public:
  constexpr TLDOutputs() = default;
  // Numbers outside 0..7 name no output and are left out.
  constexpr TLDOutputs(std::initializer_list<int> outputs) {
    for (const int n : outputs) {
      if (n >= 0 && n <= 7) {
        mask_ = static_cast<std::uint8_t>(mask_ | (1u << n));
      }
    }
  }
  static constexpr TLDOutputs FromMask(std::uint8_t mask) {
    TLDOutputs outputs;
    outputs.mask_ = mask;
    return outputs;
  }
  constexpr std::uint8_t Mask() const { return mask_; }
  constexpr bool Contains(int n) const { return n >= 0 && n <= 7 && (mask_ >> n & 1u) != 0; }

 private:
  std::uint8_t mask_ = 0;
};

// A port that takes no byte for longer than this while bytes wait, beyond the time the line needs
// for the bytes it took last, has given up: the send fails. The line time matters where a port
// takes bytes in large pieces (a pseudo-terminal takes about 3.5 KB at a time, 3.7 s at 9600 baud).
inline constexpr std::uint32_t kSendStallMs = 2000;
// 9600 baud at 10 bits a byte (8N1 with its start bit).
inline constexpr std::uint32_t kLineBytesPerSecond = 960;
// Disconnect lets the closing command wait behind at most this much that the port has not sent
// yet (100 ms of the line); more is dropped, so that closing never holds the caller for long.
inline constexpr std::size_t kDisconnectUnsentBytes = kLineBytesPerSecond / 10;
// How often the queue is offered to a port that cannot say when it drains (Windows).
inline constexpr std::uint32_t kWriteIntervalMs = 1;
// While the link reconnects by itself: the wait from the end of one attempt to the start of the
// next, so that a box that stays away costs one attempt a second.
inline constexpr std::uint32_t kReconnectWaitMs = 1000;

// The bytes of Send and the output commands since the port last fell behind: how many went out of
// how many were asked. Both 0 while nothing waits.
struct TLDSendProgress {
  std::size_t sent = 0;
  std::size_t asked = 0;
  bool operator==(const TLDSendProgress&) const = default;
};

enum TLDDirection : std::uint8_t {
  dirLeft = 0,
  dirRight = 1,
};

class TLDInterface {
 public:
  explicit TLDInterface(const Seams& seams);
  // Disconnects (closing command and OnDisconnect while the handlers can still run), then frees
  // the timers.
  virtual ~TLDInterface();
  TLDInterface(const TLDInterface&) = delete;
  TLDInterface& operator=(const TLDInterface&) = delete;

  const std::string& PortName() const { return FPortName; }
  // A different name (exact, case-sensitive) while the link is up reconnects on the new port;
  // while it is reconnecting by itself, it stops that, and stores the name.
  void SetPortName(const std::string& name);
  bool Connected() const { return FConnected; }
  bool StopButton() const { return FStopButton; }
  // The tick count the link runs on; read inside OnData, it is when the frame was received.
  std::uint32_t Now() const { return FClock.Now(); }

  // Precondition: the link is down. Stops reconnecting.
  void Connect();
  // Connect without holding the caller: the same steps, bytes, timing, log lines and events,
  // the handshake's reading and its 200 ms attempts run from the link's timers. Returns at once;
  // the outcome comes later, as OnConnect or as the failure's log line and code. Precondition:
  // the link is down and not connecting.
  void StartConnect();
  // A handshake started by StartConnect is under way.
  bool Connecting() const { return FConnecting; }
  // Stops reconnecting and any handshake under way; always raises OnDisconnect, also when the
  // link was already down.
  void Disconnect();

  // On: a link that goes down by itself (more than 1000 ms without a byte, which is also what a
  // port that went away comes to) tries again with StartConnect, kReconnectWaitMs after the end
  // of each attempt, until it connects or the owner calls Disconnect, Connect or SetPortName.
  // When the link goes down, the port's stable name (see SerialPort::StableName) becomes the
  // port name, so that an adapter that comes back under another name is found again. Turned
  // off while reconnecting, the link disconnects.
  void SetReconnect(bool on);
  bool Reconnect() const { return FReconnect; }
  // Down, and trying again: true from before the OnDisconnect of the loss until the OnConnect
  // of the attempt that succeeds has returned, or until reconnecting is stopped.
  bool Reconnecting() const { return FReconnecting; }
  // Writes while the link is up, drops silently while it is down. What the port does not take at
  // once waits behind what already waits; when the port then takes no byte for more than
  // kSendStallMs beyond the line time of the bytes it took last, the log says how many bytes
  // went out, everything waiting is dropped and leSendError is raised.
  void Send(std::span<const std::uint8_t> bytes);
  // Drops the bytes of Send that still wait, with a log line of how many went out; the output
  // commands among them still go, so that the box gets what the window shows.
  void CancelSend();
  const TLDSendProgress& SendProgress() const { return FSendProgress; }

  void OutputsOn(TLDOutputs outputs);
  void OutputsOff(TLDOutputs outputs);
  // Any value other than dirLeft and dirRight sends nothing.
  void SetDirection(TLDOutputs outputs, TLDDirection direction);
  // Level 0 switches the outputs off; 1..8 are the box's power steps.
  void SetPower(TLDOutputs outputs, std::uint8_t level);

  // Why the code that OnError is raising now came about, for the operator beside the code's
  // text; empty when the link does not know. Read it in the OnError handler: the next code
  // replaces it.
  const std::string& ErrorReason() const { return FErrorReason; }

  // Channels 0..7; any other channel reads as off, 0.
  bool InputOn(int channel) const;
  int InputValue(int channel) const;
  int InputAngle(int channel) const;

  std::function<void(TLDError)> OnError;
  std::function<void()> OnData;
  std::function<void()> OnConnect;
  std::function<void()> OnDisconnect;
  std::function<void(const std::string&)> OnLog;
  // SendProgress changed: a send began to wait, more of it went out, or it ended.
  std::function<void()> OnSendProgress;
  // The bytes of one Send or one output command, as they go to the box, raised when the link
  // takes them (written at once or queued behind others); never for the keep-alive, the
  // greeting or the closing command, nor for what is dropped because the link is down.
  std::function<void(std::span<const std::uint8_t>)> OnSent;

 private:
  enum class Origin : std::uint8_t { Send, Command, KeepAlive };
  struct Waiting {
    ByteString bytes;
    std::size_t written = 0;
    Origin origin;
  };

  void Write(std::span<const std::uint8_t> bytes, Origin origin);
  void WriteTick();
  // Offers the queue to the port; how many bytes it took.
  std::size_t WriteWaiting();
  // Empties the queue, with a log line "<what>: X of Y bytes sent".
  void DropWaiting(const std::string& what);
  void LogSent(const std::string& what, TLDSendProgress progress);
  void SetProgress(TLDSendProgress progress);

  void Log(const std::string& text);
  void RaiseError(TLDError code, const std::string& reason = {});
  void FailOpen(const std::string& text);
  // Connect's steps before the handshake: open, settings, time-outs; false when one failed (it
  // has said so and closed the port).
  bool OpenPort();
  // The handshake, one attempt at a time; Connect drives it in a loop that waits on the port,
  // StartConnect from ticks of the poll and attempt timers.
  void BeginAttempt();
  // Reads one byte of the reply, waiting up to waitMs for it; whether one came.
  bool ReadReplyByte(std::uint32_t waitMs);
  bool Answered() const { return FMarks == protocol::kAnswerMarks; }
  std::uint32_t AttemptElapsed() const { return FClock.Now() - FAttemptStart; }
  void ConnectTick();
  void EndConnecting();
  // Ends a handshake under way and closes its port.
  void AbandonConnecting();
  // After the handshake: the link comes up with the reply, or gives up.
  void Established();
  void NotResponding();
  // Disconnect without stopping the reconnect.
  void GoDown();
  void StopReconnecting();
  void RetryTick();
  void KeepAliveTick();
  void PollTick();
  void EvaluateFrame();
  void CheckStopButton();
  void DecodeInput(int channel, std::size_t offset);
  void SendCommand(std::uint8_t command, TLDOutputs outputs);

  SerialPort& FHandle;
  TickCounter& FClock;
  std::string FPortName = "COM1";
  FrameBuffer FFrame;
  FrameBuffer FLastFrame;
  std::uint32_t FLastReceive = 0;
  std::unique_ptr<Timer> FKeepAliveTimer;
  std::unique_ptr<Timer> FPollTimer;
  std::unique_ptr<Timer> FWriteTimer;    // enabled while bytes wait
  std::unique_ptr<Timer> FAttemptTimer;  // ends a StartConnect attempt after 200 ms
  std::unique_ptr<Timer> FRetryTimer;    // the wait before the next reconnect attempt
  std::deque<Waiting> FWaiting;
  TLDSendProgress FSendProgress;
  std::uint32_t FLastWritten = 0;  // when the port last took bytes of the queue
  std::size_t FLastTaken = 0;      // how many it took then
  std::array<bool, protocol::kChannels> FInputOn{};
  std::array<int, protocol::kChannels> FAngle{};
  std::array<int, protocol::kChannels> FValue{};
  bool FConnected = false;
  bool FStopButton = false;
  std::string FErrorReason;
  // The handshake's state, one attempt at a time.
  std::array<std::uint8_t, protocol::kReplyBufferSize> FReply{};
  std::size_t FReplyLength = 0;
  int FMarks = 0;
  int FAttempt = 0;
  std::uint32_t FAttemptStart = 0;
  bool FConnecting = false;
  bool FReconnect = false;
  bool FReconnecting = false;
};

}  // namespace device
