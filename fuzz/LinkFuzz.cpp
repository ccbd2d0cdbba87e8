// SPDX-License-Identifier: GPL-3.0-or-later
// A whole TLDInterface on the fakes, driven by the input: after an answered Connect, each step is
// an operation the input picks (bytes arriving, poll and keep-alive ticks, the clock moving, also
// across its 32-bit wrap, Send and the output commands, Disconnect, Connect, a port change, short
// writes). The handlers behave like the window's: a failure of codes 0..2 opens a message box,
// which runs the timers while it is open. Besides the sanitizers, the harness checks what must
// hold whatever arrives: accessors in range, each accepted frame's dump line and decoded inputs,
// at most one frame per tick, the timers running exactly while the link is up.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/LD70909.h"
#include "device/Protocol.h"
#include "fuzz/FuzzCheck.h"
#include "tests/fakes/Fakes.h"

namespace {

using device::TLDError;
using device::TLDInterface;
using fuzz::Check;
namespace protocol = device::protocol;

constexpr std::size_t kMaxBytesPerStep = 64;
constexpr std::uint32_t kMaxRunMs = 1100;  // a little beyond the silence limit
constexpr std::uint32_t kMaxMessageBoxMs = 50;

class Harness {
 public:
  explicit Harness(FuzzedDataProvider& input) : input_(input) {
    TLDInterface& link = *rig_.link;
    link.OnLog = [this](const std::string& text) { OnLog(text); };
    link.OnError = [this](TLDError code) { OnError(code); };
    link.OnData = [this] { OnData(); };
    link.OnConnect = [this] { Check(rig_.link->Connected(), "OnConnect while up"); };
    link.OnDisconnect = [this] { OnDisconnect(); };
    sendFromDisconnect_ = input_.ConsumeBool();
    rig_.ConnectAnswered();
    Check(link.Connected(), "an answered Connect brings the link up");
  }

  void Run() {
    while (input_.remaining_bytes() > 0) {
      Step();
      CheckState();
    }
  }

 private:
  TLDInterface& Link() { return *rig_.link; }

  void Step() {
    switch (input_.ConsumeIntegralInRange(0, 12)) {
      case 0: {
        const auto bytes = input_.ConsumeBytes<std::uint8_t>(MoreBytes());
        rig_.port.Feed(bytes, input_.ConsumeIntegralInRange<std::uint32_t>(0, 20));
        break;
      }
      case 1:
        FeedGoodFrames();
        break;
      case 2:
        FirePoll();
        break;
      case 3:
        FireKeepAlive();
        break;
      case 4:
        // An event loop that stalls: time passes with no tick.
        rig_.clock.Advance(input_.ConsumeIntegralInRange<std::uint32_t>(0, 2 * kMaxRunMs));
        break;
      case 5:
        RunTimers(input_.ConsumeIntegralInRange<std::uint32_t>(0, kMaxRunMs));
        break;
      case 6:
        rig_.clock.now = 0xFFFF'FFFFu - input_.ConsumeIntegralInRange<std::uint32_t>(0, 2000);
        break;
      case 7:
        Link().Send(input_.ConsumeBytes<std::uint8_t>(MoreBytes()));
        break;
      case 8:
        OutputCommand();
        break;
      case 9:
        Link().Disconnect();
        break;
      case 10:
        // Connect's precondition, which the window keeps: the link is down.
        if (!Link().Connected()) {
          PrepareBox();
          Link().Connect();
        }
        break;
      case 11:
        Link().SetPortName(PortName());
        break;
      case 12:
        if (rig_.port.shortWrites.size() < 8) {
          rig_.port.shortWrites.push_back(input_.ConsumeIntegralInRange<std::size_t>(0, 40));
        }
        break;
    }
  }

  std::size_t MoreBytes() {
    return input_.ConsumeIntegralInRange<std::size_t>(0, kMaxBytesPerStep);
  }

  // Frames that pass every check, so that the accepted path is reached without the fuzzer having
  // to find checksums; sent once or a few times, so that repeats come too.
  void FeedGoodFrames() {
    device::ByteString frame = {input_.ConsumeBool() ? protocol::kStopButtonBit : std::uint8_t{0},
                                0x00};
    for (std::size_t i = 2; i < protocol::kChecksumOffset; ++i) {
      frame.push_back(input_.ConsumeIntegral<std::uint8_t>());
    }
    unsigned sum = 0;
    for (const std::uint8_t b : frame) {
      sum += b;
    }
    frame.push_back(static_cast<std::uint8_t>(0xFF - sum % 256));
    for (int copies = input_.ConsumeIntegralInRange(1, 3); copies > 0; --copies) {
      rig_.port.Feed(frame);
    }
  }

  // A tick never starts inside another one; nor do disabled timers tick.
  void FirePoll() {
    fakes::FakeTimer& poll = rig_.timers.Poll();
    if (!poll.Enabled() || inPoll_) {
      return;
    }
    inPoll_ = true;
    dataInTick_ = 0;
    synchInTick_ = 0;
    poll.Fire();
    inPoll_ = false;
    Check(dataInTick_ <= 1, "a tick accepts at most one frame");
    Check(synchInTick_ <= protocol::kFrameSize, "a tick slides at most 19 times");
    Check(rig_.port.largestRead <= protocol::kFrameSize, "a tick reads at most 19 bytes");
  }

  void FireKeepAlive() {
    if (rig_.timers.KeepAlive().Enabled()) {
      rig_.timers.KeepAlive().Fire();
    }
  }

  // The poll timer's interval is 1 ms, so it is due on every millisecond.
  void RunTimers(std::uint32_t ms) {
    for (std::uint32_t i = 0; i < ms; ++i) {
      rig_.clock.Advance(1);
      rig_.timers.KeepAlive().FireIfDue();
      FirePoll();
    }
  }

  void OutputCommand() {
    const auto outputs = device::TLDOutputs::FromMask(input_.ConsumeIntegral<std::uint8_t>());
    const std::uint8_t argument = input_.ConsumeIntegral<std::uint8_t>();
    switch (input_.ConsumeIntegralInRange(0, 3)) {
      case 0:
        Link().OutputsOn(outputs);
        break;
      case 1:
        Link().OutputsOff(outputs);
        break;
      case 2:
        Link().SetDirection(outputs, static_cast<device::TLDDirection>(argument));
        break;
      case 3:
        Link().SetPower(outputs, argument);
        break;
    }
  }

  void PrepareBox() {
    fakes::FakePort& port = rig_.port;
    port.greetingReplies.clear();
    for (int n = input_.ConsumeIntegralInRange(0, protocol::kGreetingAttempts); n > 0; --n) {
      port.greetingReplies.push_back(input_.ConsumeBool()
                                         ? fakes::Bytes("$$$")
                                         : input_.ConsumeBytes<std::uint8_t>(MoreBytes()));
    }
    port.replyDelayMs = input_.ConsumeIntegralInRange<std::uint32_t>(0, 250);
    // Mostly the happy path, so that the fuzzer spends its time past it.
    const auto mostly = [this] { return input_.ConsumeIntegralInRange(0, 7) != 0; };
    port.openResult = {
        .opened = mostly(), .detail = input_.ConsumeBool() ? "held by another" : "", .reason = {}};
    port.readSettingsOk = mostly();
    port.applyLineSettingsOk = mostly();
    port.applyTimeoutsOk = mostly();
  }

  std::string PortName() {
    switch (input_.ConsumeIntegralInRange(0, 3)) {
      case 0:
        return "COM1";
      case 1:
        return "COM2";
      case 2:
        return "com1";
      default:
        return input_.ConsumeRandomLengthString(16);
    }
  }

  // What a message box does while it is open: the event loop goes on and the timers tick.
  void MessageBox() {
    if (inMessageBox_) {
      return;
    }
    inMessageBox_ = true;
    RunTimers(input_.ConsumeIntegralInRange<std::uint32_t>(0, kMaxMessageBoxMs));
    inMessageBox_ = false;
  }

  void OnLog(const std::string& text) {
    if (!inPoll_ || text == "Checksum error!" ||
        text == "Lost contact with the Lego Control Box!") {
      return;
    }
    const auto bytes = fuzz::ParseDumpLine(text);
    Check(bytes.has_value() && bytes->size() == protocol::kFrameSize,
          "a tick logs only its fixed lines and dump lines of 19 bytes");
    unsigned sum = 0;
    for (const std::uint8_t b : *bytes) {
      sum += b;
    }
    Check(((*bytes)[0] == 0x00 || (*bytes)[0] == 0x10) && (*bytes)[1] == 0x00 && sum % 256 == 0xFF,
          "only frames with a good header and checksum are logged");
    accepted_ = bytes;
    stoppedSinceDump_ = 0;
  }

  void OnError(TLDError code) {
    Check(code >= device::leOpenPort && code <= device::leStopped, "a known code");
    if (inPoll_) {
      Check(code == device::leSynch || code == device::leChecksum || code == device::leStopped ||
                code == device::leNoContact,
            "a tick raises only its own codes");
      synchInTick_ += code == device::leSynch ? 1 : 0;
      stoppedSinceDump_ += code == device::leStopped ? 1 : 0;
    }
    if (code <= device::leSendError) {
      MessageBox();
    }
  }

  // The decoded inputs must be those of the frame whose dump line came just before.
  void OnData() {
    Check(inPoll_ && accepted_.has_value(), "OnData follows a dump line within a tick");
    ++dataInTick_;
    const std::vector<std::uint8_t>& frame = *accepted_;
    const bool stop = (frame[0] & protocol::kStopButtonBit) != 0;
    Check(stoppedSinceDump_ == (stop != stopButton_ ? 1 : 0), "leStopped on each change only");
    stopButton_ = stop;
    Check(Link().StopButton() == stop, "StopButton is the frame's bit");
    for (const auto& slot : protocol::kRecordLayout) {
      const auto record = device::DecodeRecord(frame[slot.offset], frame[slot.offset + 1]);
      const auto c = static_cast<std::size_t>(slot.channel);
      angles_[c] = device::TurnAngle(angles_[c], record.steps);
      Check(Link().InputOn(slot.channel) == record.on, "InputOn from the frame");
      Check(Link().InputValue(slot.channel) == record.value, "InputValue from the frame");
      Check(Link().InputAngle(slot.channel) == angles_[c], "InputAngle sums the steps");
    }
    accepted_.reset();
  }

  // The window calls back into the link from here; while it is down nothing may be written.
  void OnDisconnect() {
    Check(!Link().Connected(), "OnDisconnect while down");
    if (sendFromDisconnect_) {
      const std::size_t writes = rig_.port.writes.size();
      Link().OutputsOff(device::TLDOutputs::FromMask(protocol::kAllOutputs));
      Check(rig_.port.writes.size() == writes, "nothing is sent while the link is down");
    }
  }

  void CheckState() {
    const bool up = Link().Connected();
    Check(rig_.timers.KeepAlive().Enabled() == up, "the keep-alive timer runs iff the link is up");
    Check(rig_.timers.Poll().Enabled() == up, "the poll timer runs iff the link is up");
    Check(rig_.port.isOpen == up, "the port is open iff the link is up");
    Check(
        std::ranges::all_of(rig_.port.writes.begin() + static_cast<std::ptrdiff_t>(writesChecked_),
                            rig_.port.writes.end(), [](const auto& w) { return w.whileOpen; }),
        "nothing is written to a closed port");
    writesChecked_ = rig_.port.writes.size();
    for (int channel = -1; channel <= protocol::kChannels; ++channel) {
      const bool valid = channel >= 0 && channel < protocol::kChannels;
      const int value = Link().InputValue(channel);
      const int angle = Link().InputAngle(channel);
      Check(value >= 0 && value <= 1023 && angle >= 0 && angle <= 15, "accessors in range");
      Check(valid || (!Link().InputOn(channel) && value == 0 && angle == 0),
            "other channels read as off, 0");
      Check(Link().InputOn(channel) == (value >= 184 && value <= 187), "on-flag iff 184..187");
    }
  }

  FuzzedDataProvider& input_;
  bool sendFromDisconnect_ = false;
  bool inPoll_ = false;
  bool inMessageBox_ = false;
  int dataInTick_ = 0;
  std::size_t synchInTick_ = 0;
  int stoppedSinceDump_ = 0;
  std::optional<std::vector<std::uint8_t>> accepted_;
  bool stopButton_ = false;
  std::array<int, protocol::kChannels> angles_{};
  std::size_t writesChecked_ = 0;
  // Last, so that it goes first: the link's destructor still raises OnDisconnect into the above.
  fakes::Rig rig_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Harness(input).Run();
  return 0;
}
