// SPDX-License-Identifier: GPL-3.0-or-later
// A whole TLDInterface on the fakes, driven by the input: after an answered Connect, each step is
// an operation the input picks (bytes arriving, poll and keep-alive ticks, the clock moving, also
// across its 32-bit wrap, Send and the output commands, Disconnect, Connect, a port change, short
// writes). The handlers behave like the window's: a failure of codes 0..2 opens a message box,
// which runs the timers while it is open. Besides the sanitizers, the harness checks what must
// hold whatever arrives: accessors in range, each accepted frame's dump line and decoded inputs,
// at most one frame per tick, the timers running exactly while the link is up; and the protocol
// itself: each greeting attempt writes the 34 greeting bytes, a box that never answers gets
// exactly five attempts 200 ms apart, every keep-alive tick while up writes the one byte 0x02 (or
// queues it behind a send that waits) at an interval of 1900 ms, the closing command is the last
// write before the port closes, the link ends exactly when the silence exceeds 1000 ms, and every
// byte a tick reads reaches the frame assembly once, in order (checked against a model of the
// assembly's rules of its own).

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
#include "tests/support/Link.h"

namespace {

using device::TLDError;
using device::TLDInterface;
using fuzz::Check;
namespace protocol = device::protocol;

constexpr std::size_t kMaxBytesPerStep = 64;
constexpr std::uint32_t kMaxRunMs = 1100;  // a little beyond the silence limit
constexpr std::uint32_t kMaxMessageBoxMs = 50;

// The frame assembly's rules as the protocol gives them, kept apart from the link's own code:
// what the link must report for each byte it reads, as one token per report.
class FrameModel {
 public:
  // "S" a slide on a bad header, "C" a checksum error, "A" + the 19 bytes an accepted frame.
  void Take(std::uint8_t byte, std::vector<std::string>& reports) {
    frame_.push_back(byte);
    if (frame_.size() < protocol::kFrameSize) {
      return;
    }
    unsigned sum = 0;
    for (const std::uint8_t b : frame_) {
      sum += b;
    }
    if (frame_ == last_) {
      frame_.clear();
    } else if ((frame_[0] != 0x00 && frame_[0] != 0x10) || frame_[1] != 0x00) {
      frame_.erase(frame_.begin());
      reports.emplace_back("S");
    } else if (sum % 256 == 0xFF) {
      reports.push_back("A" + std::string(frame_.begin(), frame_.end()));
      last_ = frame_;
      frame_.clear();
    } else {
      reports.emplace_back("C");
      frame_.clear();
    }
  }
  void Reset() {
    frame_.clear();
    last_.clear();
  }

 private:
  std::vector<std::uint8_t> frame_;
  std::vector<std::uint8_t> last_;
};

class Harness {
 public:
  explicit Harness(FuzzedDataProvider& input) : input_(input) {
    TLDInterface& link = *rig_.link;
    link.OnLog = [this](const std::string& text) { OnLog(text); };
    link.OnError = [this](TLDError code) { OnError(code); };
    link.OnData = [this] { OnData(); };
    link.OnConnect = [this] { OnConnect(); };
    link.OnDisconnect = [this] { OnDisconnect(); };
    sendFromDisconnect_ = input_.ConsumeBool();
    Connecting([this] { rig_.ConnectAnswered(); });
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
          Connecting([this] { Link().Connect(); });
        }
        break;
      case 11: {
        const std::string name = PortName();
        Connecting([this, &name] { Link().SetPortName(name); });
        break;
      }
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
    const std::uint32_t now = rig_.clock.now;
    inPoll_ = true;
    dataInTick_ = 0;
    synchInTick_ = 0;
    reports_.clear();
    lostContact_ = false;
    poll.Fire();
    inPoll_ = false;
    Check(dataInTick_ <= 1, "a tick accepts at most one frame");
    Check(synchInTick_ <= protocol::kFrameSize, "a tick slides at most 19 times");
    Check(rig_.port.largestRead <= protocol::kFrameSize, "a tick reads at most 19 bytes");

    std::vector<std::string> expected;
    for (const std::uint8_t byte : rig_.port.lastRead) {
      model_.Take(byte, expected);
    }
    Check(reports_ == expected, "every byte read reaches the frame assembly once, in order");

    if (!rig_.port.lastRead.empty()) {
      lastByteAt_ = now;
    }
    Check(lostContact_ == (now - lastByteAt_ > protocol::kSilenceLimitMs),
          "the link ends exactly when the silence exceeds 1000 ms");
    Check(!lostContact_ || !Link().Connected(), "lost contact takes the link down");
  }

  // While the link is up each keep-alive tick writes the one byte 0x02, and nothing else; behind
  // a send that waits for the port it waits too, and writes nothing now.
  template <typename Fire>
  void KeepAliveTick(Fire fire) {
    const bool up = Link().Connected();
    const bool behind = Link().SendProgress().asked > 0;
    const std::size_t before = rig_.port.writes.size();
    if (!fire()) {
      return;
    }
    const auto& writes = rig_.port.writes;
    Check(!up || (behind && writes.size() == before) ||
              (writes.size() == before + 1 &&
               std::ranges::equal(writes.back().bytes, protocol::kKeepAlive)),
          "a keep-alive tick while up writes the byte 0x02");
  }

  void FireKeepAlive() {
    fakes::FakeTimer& timer = rig_.timers.KeepAlive();
    KeepAliveTick([&timer] {
      if (!timer.Enabled()) {
        return false;
      }
      timer.Fire();
      return true;
    });
  }

  // The poll timer's interval is 1 ms, so it is due on every millisecond.
  void RunTimers(std::uint32_t ms) {
    for (std::uint32_t i = 0; i < ms; ++i) {
      rig_.clock.Advance(1);
      KeepAliveTick([this] { return rig_.timers.KeepAlive().FireIfDue(); });
      FirePoll();
    }
  }

  // A Connect, also one inside SetPortName; the handshake's writes are those after the port was
  // opened. Only greetings are written then: the timers are off and the handlers send nothing
  // while the link is down.
  template <typename Call>
  void Connecting(Call call) {
    const std::size_t opens = rig_.port.opened.size();
    handshakeFrom_ = rig_.port.writes.size();
    noContact_ = false;
    inConnect_ = true;
    call();
    inConnect_ = false;
    if (rig_.port.opened.size() == opens) {
      return;  // SetPortName to the same name, or while down
    }
    const auto& writes = rig_.port.writes;
    const std::size_t attempts = writes.size() - handshakeFrom_;
    for (std::size_t i = handshakeFrom_; i < writes.size(); ++i) {
      Check(std::ranges::equal(writes[i].bytes, protocol::kGreeting),
            "a greeting attempt writes the 34 greeting bytes");
      if (i > handshakeFrom_) {
        const std::uint32_t spacing = writes[i].at - writes[i - 1].at;
        Check(spacing >= protocol::kAttemptMs && spacing <= protocol::kAttemptMs + kMaxMessageBoxMs,
              "greeting attempts are 200 ms apart");
      }
    }
    if (noContact_) {
      Check(attempts == protocol::kGreetingAttempts, "a box that never answers gets five attempts");
    } else if (Link().Connected()) {
      Check(attempts >= 1 && attempts <= protocol::kGreetingAttempts,
            "an answer comes within five attempts");
    } else {
      Check(attempts == 0, "no greeting on a port that failed to open or set up");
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
    if (!inPoll_) {
      return;
    }
    if (text == "Checksum error!") {
      reports_.emplace_back("C");
      return;
    }
    if (text == "Lost contact with the Lego Control Box!") {
      lostContact_ = true;
      return;
    }
    // The silence's Disconnect drops a send that waits for the port, and says so.
    if (lostContact_ && text.starts_with("Send dropped at disconnect: ")) {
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
    reports_.push_back("A" + std::string(bytes->begin(), bytes->end()));
  }

  void OnError(TLDError code) {
    Check(code >= device::leOpenPort && code <= device::leStopped, "a known code");
    if (inPoll_) {
      Check(code == device::leSynch || code == device::leChecksum || code == device::leStopped ||
                code == device::leNoContact,
            "a tick raises only its own codes");
      synchInTick_ += code == device::leSynch ? 1 : 0;
      stoppedSinceDump_ += code == device::leStopped ? 1 : 0;
      if (code == device::leSynch) {
        reports_.emplace_back("S");
      }
    }
    if (inConnect_ && code == device::leNoContact) {
      noContact_ = true;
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

  void OnConnect() {
    Check(Link().Connected(), "OnConnect while up");
    up_ = true;
    model_.Reset();
    lastByteAt_ = rig_.clock.now;
  }

  // The window calls back into the link from here; while it is down nothing may be written.
  void OnDisconnect() {
    Check(!Link().Connected(), "OnDisconnect while down");
    if (up_) {
      up_ = false;
      const auto& closes = rig_.port.closedAfterWrites;
      Check(closes.size() > closesSeen_ && closes.back() > 0 &&
                std::ranges::equal(
                    rig_.port.writes[closes.back() - 1].bytes,
                    std::array<std::uint8_t, 2>{protocol::kCmdOutputsOff, protocol::kAllOutputs}),
            "the closing command is the last write before the port closes");
    }
    closesSeen_ = rig_.port.closedAfterWrites.size();
    // A SetPortName's Connect follows: its handshake writes come after this.
    handshakeFrom_ = rig_.port.writes.size();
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
    Check(!up || (rig_.timers.KeepAlive().Interval() == protocol::kKeepAliveIntervalMs &&
                  rig_.timers.Poll().Interval() == protocol::kPollIntervalMs),
          "keep-alive every 1900 ms and a poll every 1 ms while up");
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
  bool up_ = false;  // between OnConnect and OnDisconnect
  bool inConnect_ = false;
  bool noContact_ = false;
  std::size_t handshakeFrom_ = 0;
  std::size_t closesSeen_ = 0;
  std::vector<std::string> reports_;  // of the frame assembly, in this tick
  bool lostContact_ = false;
  std::uint32_t lastByteAt_ = 0;
  FrameModel model_;
  // Last, so that it goes first: the link's destructor still raises OnDisconnect into the above.
  support::FakeLink rig_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Harness(input).Run();
  return 0;
}
