// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/LD70909.h"

#include <algorithm>
#include <cstring>
#include <string>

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
                       [this] { PollTick(); })),
      FWriteTimer(SetUp(seams.timers.CreateWriteTimer(seams.port, kSendStallMs), kWriteIntervalMs,
                        [this] { WriteTick(); })),
      FAttemptTimer(SetUp(seams.timers.CreateTimer(), kAttemptMs, [this] { ConnectTick(); })),
      FRetryTimer(SetUp(seams.timers.CreateTimer(), kReconnectWaitMs, [this] { RetryTick(); })) {}

TLDInterface::~TLDInterface() {
  Disconnect();
  FKeepAliveTimer.reset();
  FPollTimer.reset();
  FWriteTimer.reset();
  FAttemptTimer.reset();
  FRetryTimer.reset();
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

bool TLDInterface::OpenPort() {
  FConnected = false;

  const auto opened = FHandle.Open(FPortName);
  if (!opened.opened) {
    Log("Can't create serial port handle");
    if (!opened.detail.empty()) {
      Log(opened.detail);
    }
    RaiseError(leOpenPort, opened.reason);
    return false;
  }
  if (!FHandle.ReadSettings()) {
    FailOpen("Can't get initial com port parameters");
    return false;
  }
  if (!FHandle.ApplyLineSettings()) {
    FailOpen("Can't set communication parameters");
    return false;
  }
  Log(FPortName + " successfully opened...");
  // Without these time-outs a read could block the window's thread for good, so a port that
  // refuses them is treated like one that refuses its line settings.
  if (!FHandle.ApplyTimeouts()) {
    FailOpen("Can't set communication time-outs");
    return false;
  }
  return true;
}

void TLDInterface::Connect() {
  StopReconnecting();
  AbandonConnecting();
  if (!OpenPort()) {
    return;
  }
  FMarks = 0;
  // Up to five attempts: greet, then gather the reply until three '$' have come or 200 ms have
  // passed since the attempt began.
  for (FAttempt = 0; FAttempt < kGreetingAttempts && !Answered(); ++FAttempt) {
    BeginAttempt();
    // Waiting for the byte instead of polling keeps the CPU idle while the box thinks.
    for (std::uint32_t elapsed = AttemptElapsed(); !Answered() && elapsed < kAttemptMs;
         elapsed = AttemptElapsed()) {
      ReadReplyByte(kAttemptMs - elapsed);
    }
  }
  if (Answered()) {
    Established();
  } else {
    NotResponding();
  }
}

void TLDInterface::StartConnect() {
  AbandonConnecting();
  if (!OpenPort()) {
    if (FReconnecting) {
      FRetryTimer->SetEnabled(true);
    }
    return;
  }
  FConnecting = true;
  FAttempt = 0;
  BeginAttempt();
  // The greeting's write may have raised an event whose handler ended the handshake.
  if (FConnecting) {
    ConnectTick();  // an answer may be there already
  }
}

void TLDInterface::BeginAttempt() {
  FAttemptStart = FClock.Now();
  FMarks = 0;
  FReplyLength = 0;
  if (FConnecting) {
    // Enabled anew, so that each attempt's 200 ms and the port's quiet time count from now.
    FAttemptTimer->SetEnabled(false);
    FAttemptTimer->SetEnabled(true);
    FPollTimer->SetEnabled(false);
    FPollTimer->SetEnabled(true);
  }
  if (FHandle.Write(kGreeting) != kGreeting.size()) {
    Log("Write failed");
    RaiseError(leSendError);
  }
}

bool TLDInterface::ReadReplyByte(std::uint32_t waitMs) {
  // A chattering box can fill the buffer before its third '$'; only the newest bytes can end up
  // in the reply line, so keep those and go on.
  if (FReplyLength == FReply.size()) {
    std::memmove(FReply.data(), FReply.data() + FReply.size() - kReplyLineBytes, kReplyLineBytes);
    FReplyLength = kReplyLineBytes;
  }
  if (FHandle.Read({FReply.data() + FReplyLength, 1}, waitMs) != 1) {
    return false;
  }
  if (FReply[FReplyLength] == kAnswerMark) {
    ++FMarks;
  }
  ++FReplyLength;
  return true;
}

// A tick of the poll timer (bytes have come) or of the attempt timer (200 ms are up) while a
// handshake of StartConnect runs: one attempt's loop of Connect, without the waiting.
void TLDInterface::ConnectTick() {
  if (!FConnecting) {
    return;
  }
  while (!Answered() && AttemptElapsed() < kAttemptMs && ReadReplyByte(0)) {
  }
  if (Answered()) {
    EndConnecting();
    Established();
  } else if (AttemptElapsed() >= kAttemptMs) {
    if (++FAttempt < kGreetingAttempts) {
      BeginAttempt();
    } else {
      EndConnecting();
      NotResponding();
    }
  }
}

// Leaves the port open: the caller closes it or takes the link up on it.
void TLDInterface::EndConnecting() {
  if (FConnecting) {
    FConnecting = false;
    FAttemptTimer->SetEnabled(false);
    FPollTimer->SetEnabled(false);
  }
}

// Bytes after the third '$' stay queued in the port: they are the start of the first sensor
// frame.
void TLDInterface::Established() {
  const std::size_t shown = std::min(FReplyLength, kReplyLineBytes);
  const std::string replyLine(FReply.begin() + static_cast<std::ptrdiff_t>(FReplyLength - shown),
                              FReply.begin() + static_cast<std::ptrdiff_t>(FReplyLength));
  FConnected = true;
  if (OnConnect) {
    OnConnect();
  }
  FReconnecting = false;
  Log(replyLine);
  FKeepAliveTimer->SetEnabled(true);
  FPollTimer->SetEnabled(true);
  FLastReceive = FClock.Now();
  FFrame.Clear();
  FLastFrame.Clear();
}

void TLDInterface::NotResponding() {
  Log("Lego Control Box is not responding.");
  RaiseError(leNoContact);
  FHandle.Close();
  if (FReconnecting) {
    FRetryTimer->SetEnabled(true);
  }
}

void TLDInterface::KeepAliveTick() {
  Write(kKeepAlive, Origin::KeepAlive);
}

void TLDInterface::Disconnect() {
  StopReconnecting();
  GoDown();
}

void TLDInterface::AbandonConnecting() {
  if (FConnecting) {
    EndConnecting();
    FHandle.Close();
  }
}

void TLDInterface::GoDown() {
  AbandonConnecting();
  if (FConnected) {
    FKeepAliveTimer->SetEnabled(false);
    // The closing command cannot wait behind a long send: that could take minutes, or for ever
    // on a box that has stopped reading. What still waits is dropped, and so is what the port
    // holds but has not sent, unless that goes out in a moment.
    const bool waiting = !FWaiting.empty();
    const std::size_t unsent = FHandle.Unsent();
    if (waiting) {
      DropWaiting("Send dropped at disconnect");
    } else if (unsent > kDisconnectUnsentBytes) {
      Log("Send dropped at disconnect: " + std::to_string(unsent) + " bytes not sent yet");
    }
    if (waiting || unsent > kDisconnectUnsentBytes) {
      FHandle.DiscardOutput();
    }
    // A port that is full of bytes the box has not taken would refuse the command: make room.
    if (FHandle.Write(kClosing) == 0) {
      FHandle.DiscardOutput();
      FHandle.Write(kClosing);
    }
    FHandle.Close();
    FPollTimer->SetEnabled(false);
    FConnected = false;
  }
  if (OnDisconnect) {
    OnDisconnect();
  }
}

void TLDInterface::SetReconnect(bool on) {
  FReconnect = on;
  if (!on && FReconnecting) {
    Disconnect();
  }
}

void TLDInterface::StopReconnecting() {
  FReconnecting = false;
  FRetryTimer->SetEnabled(false);
}

void TLDInterface::RetryTick() {
  FRetryTimer->SetEnabled(false);
  if (FReconnecting && !FConnecting && !FConnected) {
    StartConnect();
  }
}

void TLDInterface::SetPortName(const std::string& name) {
  if (name == FPortName) {
    return;
  }
  const bool wasUp = FConnected;
  if (wasUp) {
    Disconnect();
  } else {
    StopReconnecting();
    AbandonConnecting();
  }
  FPortName = name;
  if (wasUp) {
    Connect();
  }
}

void TLDInterface::Send(std::span<const std::uint8_t> bytes) {
  Write(bytes, Origin::Send);
}

void TLDInterface::SendCommand(std::uint8_t command, TLDOutputs outputs) {
  const std::array<std::uint8_t, 2> bytes = {command, outputs.Mask()};
  Write(bytes, Origin::Command);
}

void TLDInterface::Write(std::span<const std::uint8_t> bytes, Origin origin) {
  if (!FConnected) {
    return;
  }
  const bool counted = origin != Origin::KeepAlive;
  if (counted && OnSent) {
    OnSent(bytes);
  }
  if (!FWaiting.empty()) {
    // One keep-alive waiting is enough: a long send at the line's pace would otherwise gather
    // one every 1900 ms, to reach the box all in a row at its end.
    if (!counted && std::ranges::any_of(FWaiting, [](const Waiting& waiting) {
          return waiting.origin == Origin::KeepAlive;
        })) {
      return;
    }
    FWaiting.push_back({ByteString(bytes.begin(), bytes.end()), 0, origin});
    if (counted) {
      SetProgress({FSendProgress.sent, FSendProgress.asked + bytes.size()});
    }
    return;
  }
  const std::size_t written = FHandle.Write(bytes);
  // A keep-alive the port cannot take is not kept: the next one comes in 1900 ms.
  if (written >= bytes.size() || !counted) {
    return;
  }
  FWaiting.push_back({ByteString(bytes.begin(), bytes.end()), written, origin});
  FLastWritten = FClock.Now();
  FLastTaken = written;
  FWriteTimer->SetEnabled(true);
  SetProgress({written, bytes.size()});
}

std::size_t TLDInterface::WriteWaiting() {
  std::size_t taken = 0;
  std::size_t sent = FSendProgress.sent;
  while (!FWaiting.empty()) {
    Waiting& front = FWaiting.front();
    const std::span<const std::uint8_t> rest = std::span(front.bytes).subspan(front.written);
    const std::size_t written = std::min(FHandle.Write(rest), rest.size());
    taken += written;
    front.written += written;
    if (front.origin != Origin::KeepAlive) {
      sent += written;
    }
    if (written < rest.size()) {
      break;
    }
    FWaiting.pop_front();
  }
  if (FWaiting.empty()) {
    FWriteTimer->SetEnabled(false);
    SetProgress({});
  } else {
    SetProgress({sent, FSendProgress.asked});
  }
  return taken;
}

void TLDInterface::WriteTick() {
  if (const std::size_t taken = WriteWaiting(); taken > 0) {
    FLastWritten = FClock.Now();
    FLastTaken = taken;
    return;
  }
  // What the port took last must go out on the line before it can be asked to take more.
  const std::uint64_t lineMs =
      (std::uint64_t{FLastTaken} * 1000 + kLineBytesPerSecond - 1) / kLineBytesPerSecond;
  const std::uint64_t allowedMs = kSendStallMs + lineMs;
  // Unsigned difference: correct across the tick counter's wrap.
  if (!FWaiting.empty() && FClock.Now() - FLastWritten > allowedMs) {
    DropWaiting("Send error");
    RaiseError(leSendError);
  }
}

void TLDInterface::CancelSend() {
  if (FWaiting.empty()) {
    return;
  }
  std::size_t dropped = 0;
  for (const Waiting& waiting : FWaiting) {
    if (waiting.origin == Origin::Send) {
      dropped += waiting.bytes.size() - waiting.written;
    }
  }
  if (dropped == 0) {
    return;
  }
  LogSent("Send cancelled", FSendProgress);
  // Keep-alives go too: one the port could not take at once is never kept either.
  std::erase_if(FWaiting, [](const Waiting& waiting) { return waiting.origin != Origin::Command; });
  if (FWaiting.empty()) {
    FWriteTimer->SetEnabled(false);
    SetProgress({});
  } else {
    SetProgress({FSendProgress.sent, FSendProgress.asked - dropped});
  }
}

void TLDInterface::DropWaiting(const std::string& what) {
  const TLDSendProgress progress = FSendProgress;
  FWaiting.clear();
  FWriteTimer->SetEnabled(false);
  SetProgress({});
  LogSent(what, progress);
}

void TLDInterface::LogSent(const std::string& what, TLDSendProgress progress) {
  Log(what + ": " + std::to_string(progress.sent) + " of " + std::to_string(progress.asked) +
      " bytes sent");
}

void TLDInterface::SetProgress(TLDSendProgress progress) {
  if (progress == FSendProgress) {
    return;
  }
  FSendProgress = progress;
  if (OnSendProgress) {
    OnSendProgress();
  }
}

void TLDInterface::OutputsOn(TLDOutputs outputs) {
  SendCommand(kCmdOutputsOn, outputs);
}

void TLDInterface::OutputsOff(TLDOutputs outputs) {
  SendCommand(kCmdOutputsOff, outputs);
}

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
  if (FConnecting) {
    ConnectTick();
    return;
  }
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
    if (FReconnect) {
      // Asked while the port is still open: the name it may come back under.
      if (std::string stable = FHandle.StableName(); !stable.empty()) {
        FPortName = std::move(stable);
      }
      FReconnecting = true;
    }
    GoDown();
    FPollTimer->SetEnabled(false);
    RaiseError(leNoContact);
    if (FReconnecting) {
      FRetryTimer->SetEnabled(true);
    }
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

bool ValidChannel(int channel) {
  return channel >= 0 && channel < kChannels;
}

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
