// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/LD70909.h"

#include <algorithm>
#include <cstring>

namespace device {

using namespace protocol;

namespace {

std::unique_ptr<Timer> SetUp(std::unique_ptr<Timer> timer, std::uint32_t intervalMs,
                             std::function<void()> handler) {
  timer->SetEnabled(false);
  timer->SetInterval(intervalMs);
  timer->SetHandler(std::move(handler));
  return timer;
}

}  // namespace

TLDInterface::TLDInterface(const Seams& seams)
    : FHandle(seams.port),
      FClock(seams.clock),
      FKeepAliveTimer(
          SetUp(seams.timers.CreateTimer(), kKeepAliveIntervalMs, [this] { KeepAliveTick(); })),
      FPollTimer(SetUp(seams.timers.CreatePollTimer(seams.port, kSilenceLimitMs), kPollIntervalMs,
                       [this] { PollTick(); })) {}

TLDInterface::~TLDInterface() {
  Disconnect();
  FKeepAliveTimer.reset();
  FPollTimer.reset();
}

void TLDInterface::Log(const std::string& text) {
  if (OnLog) {
    OnLog(text);
  }
}

void TLDInterface::RaiseError(TLDError code, const std::string& reason) {
  FErrorReason = reason;
  if (OnError) {
    OnError(code);
  }
}

void TLDInterface::FailOpen(const std::string& text) {
  Log(text);
  RaiseError(leOpenPort);
  FHandle.Close();
}

void TLDInterface::Connect() {
  FConnected = false;

  const auto opened = FHandle.Open(FPortName);
  if (!opened.opened) {
    Log("Can't create serial port handle");
    if (!opened.detail.empty()) {
      Log(opened.detail);
    }
    RaiseError(leOpenPort, opened.reason);
    return;
  }
  if (!FHandle.ReadSettings()) {
    FailOpen("Can't get initial com port parameters");
    return;
  }
  if (!FHandle.ApplyLineSettings()) {
    FailOpen("Can't set communication parameters");
    return;
  }
  Log(FPortName + " successfully opened...");
  // Without these time-outs a read could block the window's thread for good, so a port that
  // refuses them is treated like one that refuses its line settings.
  if (!FHandle.ApplyTimeouts()) {
    FailOpen("Can't set communication time-outs");
    return;
  }

  std::string replyLine;
  if (!Handshake(replyLine)) {
    Log("Lego Control Box is not responding.");
    RaiseError(leNoContact);
    FHandle.Close();
    return;
  }

  FConnected = true;
  if (OnConnect) {
    OnConnect();
  }
  Log(replyLine);
  FKeepAliveTimer->SetEnabled(true);
  FPollTimer->SetEnabled(true);
  FLastReceive = FClock.Now();
  FFrame.Clear();
  FLastFrame.Clear();
}

// Up to five attempts: greet, then gather the reply until three '$' have come or 200 ms have
// passed since the attempt began. Bytes after the third '$' stay queued in the port: they are the
// start of the first sensor frame.
bool TLDInterface::Handshake(std::string& replyLine) {
  std::array<std::uint8_t, kReplyBufferSize> reply;
  for (int attempt = 0; attempt < kGreetingAttempts; ++attempt) {
    const std::uint32_t t0 = FClock.Now();
    if (FHandle.Write(kGreeting) != kGreeting.size()) {
      Log("Write failed");
      RaiseError(leSendError);
    }

    int marks = 0;
    std::size_t length = 0;
    for (std::uint32_t elapsed = FClock.Now() - t0; marks < kAnswerMarks && elapsed < kAttemptMs;
         elapsed = FClock.Now() - t0) {
      // A chattering box can fill the buffer before its third '$'; only the newest bytes can end
      // up in the reply line, so keep those and go on.
      if (length == reply.size()) {
        std::memmove(reply.data(), reply.data() + reply.size() - kReplyLineBytes, kReplyLineBytes);
        length = kReplyLineBytes;
      }
      // Waiting for the byte instead of polling keeps the CPU idle while the box thinks.
      if (FHandle.Read({reply.data() + length, 1}, kAttemptMs - elapsed) == 1) {
        if (reply[length] == kAnswerMark) {
          ++marks;
        }
        ++length;
      }
    }

    if (marks == kAnswerMarks) {
      const std::size_t shown = std::min(length, kReplyLineBytes);
      replyLine.assign(reply.begin() + static_cast<std::ptrdiff_t>(length - shown),
                       reply.begin() + static_cast<std::ptrdiff_t>(length));
      return true;
    }
  }
  return false;
}

void TLDInterface::KeepAliveTick() { FHandle.Write(kKeepAlive); }

void TLDInterface::Disconnect() {
  if (FConnected) {
    FKeepAliveTimer->SetEnabled(false);
    FHandle.Write(kClosing);
    FHandle.Close();
    FPollTimer->SetEnabled(false);
    FConnected = false;
  }
  if (OnDisconnect) {
    OnDisconnect();
  }
}

void TLDInterface::SetPortName(const std::string& name) {
  if (name == FPortName) {
    return;
  }
  const bool wasUp = FConnected;
  if (wasUp) {
    Disconnect();
  }
  FPortName = name;
  if (wasUp) {
    Connect();
  }
}

void TLDInterface::Send(std::span<const std::uint8_t> bytes) {
  if (!FConnected) {
    return;
  }
  if (FHandle.Write(bytes) != bytes.size()) {
    RaiseError(leSendError);
  }
}

void TLDInterface::SendCommand(std::uint8_t command, TLDOutputs outputs) {
  const std::array<std::uint8_t, 2> bytes = {command, outputs.Mask()};
  Send(bytes);
}

void TLDInterface::OutputsOn(TLDOutputs outputs) { SendCommand(kCmdOutputsOn, outputs); }

void TLDInterface::OutputsOff(TLDOutputs outputs) { SendCommand(kCmdOutputsOff, outputs); }

void TLDInterface::SetDirection(TLDOutputs outputs, TLDDirection direction) {
  switch (direction) {
    case dirRight:
      SendCommand(kCmdDirectionRight, outputs);
      break;
    case dirLeft:
      SendCommand(kCmdDirectionLeft, outputs);
      break;
  }
}

void TLDInterface::SetPower(TLDOutputs outputs, std::uint8_t level) {
  if (level == 0) {
    OutputsOff(outputs);
    return;
  }
  // An OR, not an addition: level 17 gives 0xB0 again, as the box's firmware expects.
  SendCommand(static_cast<std::uint8_t>(kCmdPower | (level - 1)), outputs);
}

void TLDInterface::PollTick() {
  std::array<std::uint8_t, kFrameSize> received;
  const std::size_t count = FHandle.Read(received);
  if (count > 0) {
    FLastReceive = FClock.Now();
    for (std::size_t i = 0; i < count; ++i) {
      FFrame.Push(received[i]);
      if (FFrame.Full()) {
        EvaluateFrame();
      }
    }
  }

  // Unsigned difference: correct across the tick counter's wrap.
  if (FClock.Now() - FLastReceive > kSilenceLimitMs) {
    Log("Lost contact with the Lego Control Box!");
    Disconnect();
    FPollTimer->SetEnabled(false);
    RaiseError(leNoContact);
  }
}

void TLDInterface::EvaluateFrame() {
  switch (device::EvaluateFrame(FFrame, FLastFrame)) {
    case FrameVerdict::Repeat:
      FFrame.Clear();
      break;
    case FrameVerdict::BadHeader:
      // Slide by one byte: the next byte completes the window that starts one byte later.
      FFrame.DropFirst();
      RaiseError(leSynch);
      break;
    case FrameVerdict::BadChecksum:
      Log("Checksum error!");
      RaiseError(leChecksum);
      FFrame.Clear();
      break;
    case FrameVerdict::Accepted:
      if (OnLog) {  // the line costs an allocation; skip it when nobody listens
        Log(DumpLine(FFrame));
      }
      CheckStopButton();
      for (const auto& slot : kRecordLayout) {
        DecodeInput(slot.channel, slot.offset);
      }
      if (OnData) {
        OnData();
      }
      FLastFrame = FFrame;
      FFrame.Clear();
      break;
  }
}

void TLDInterface::CheckStopButton() {
  const bool pressed = StopButtonBit(FFrame);
  if (pressed != FStopButton) {
    FStopButton = pressed;
    RaiseError(leStopped);
  }
}

void TLDInterface::DecodeInput(int channel, std::size_t offset) {
  const auto record = DecodeRecord(FFrame[offset], FFrame[offset + 1]);
  const auto c = static_cast<std::size_t>(channel);
  FInputOn[c] = record.on;
  FValue[c] = record.value;
  FAngle[c] = TurnAngle(FAngle[c], record.steps);
}

namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannels; }

}  // namespace

bool TLDInterface::InputOn(int channel) const {
  return ValidChannel(channel) && FInputOn[static_cast<std::size_t>(channel)];
}

int TLDInterface::InputValue(int channel) const {
  return ValidChannel(channel) ? FValue[static_cast<std::size_t>(channel)] : 0;
}

int TLDInterface::InputAngle(int channel) const {
  return ValidChannel(channel) ? FAngle[static_cast<std::size_t>(channel)] : 0;
}

}  // namespace device
