// SPDX-License-Identifier: GPL-3.0-or-later
// A connected link fed a long seeded stream of good frames, repeats, stray bytes, cut-off frames
// and frames with a wrong checksum, in reads of random size, checked event by event against a
// small reference receiver written out here on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "device/FrameInputs.h"
#include "device/LD70909.h"
#include "tests/support/Link.h"
#include "tests/support/RowName.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFrameBytes = 19;
constexpr std::size_t kStreamBytes = 1'000'000;
constexpr std::uint32_t kReadSizes = 20;  // a tick delivers 0..19 bytes
constexpr std::uint8_t kStopBit = 0x10;
// The channel of each input record, in frame order; the records start at offset 2.
constexpr std::array<std::size_t, 8> kChannelOfRecord = {3, 7, 2, 6, 1, 5, 0, 4};

// What the owner can read through the link's accessors.
using Inputs = device::FrameInputs;

Inputs ReadInputs(const device::TLDInterface& link) {
  Inputs inputs;
  inputs.stop = link.StopButton();
  for (std::size_t c = 0; c < 8; ++c) {
    const int channel = static_cast<int>(c);
    inputs.inputs[c].on = link.InputOn(channel);
    inputs.inputs[c].value = link.InputValue(channel);
    inputs.inputs[c].angle = link.InputAngle(channel);
  }
  return inputs;
}

// One event of the link. OnData carries the state that its handler reads at that moment.
struct Event {
  enum class Kind { Log, Error, Data, Disconnect };
  Kind kind = Kind::Log;
  std::string text;  // Log
  int code = 0;      // Error
  Inputs inputs;     // Data
  bool operator==(const Event&) const = default;
};

Event LogEvent(std::string text) {
  Event event;
  event.text = std::move(text);
  return event;
}

Event ErrorEvent(int code) {
  Event event;
  event.kind = Event::Kind::Error;
  event.code = code;
  return event;
}

Event DataEvent(const Inputs& inputs) {
  Event event;
  event.kind = Event::Kind::Data;
  event.inputs = inputs;
  return event;
}

Event DisconnectEvent() {
  Event event;
  event.kind = Event::Kind::Disconnect;
  return event;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    std::array<char, 4> digits{};
    std::snprintf(digits.data(), digits.size(), "%02X ", b);
    text += digits.data();
  }
  return text;
}

std::string Describe(const Event& event) {
  switch (event.kind) {
    case Event::Kind::Log:
      return "log \"" + event.text + "\"";
    case Event::Kind::Error:
      return "error " + std::to_string(event.code) + " (" +
             std::string(device::ErrorMessages.at(static_cast<std::size_t>(event.code))) + ")";
    case Event::Kind::Disconnect:
      return "disconnect";
    case Event::Kind::Data:
      break;
  }
  std::string text = "data stop=" + std::to_string(event.inputs.stop);
  for (std::size_t c = 0; c < 8; ++c) {
    text += " In" + std::to_string(c + 1) + "=" + std::to_string(event.inputs.inputs[c].on) + "/" +
            std::to_string(event.inputs.inputs[c].value) + "/" +
            std::to_string(event.inputs.inputs[c].angle);
  }
  return text;
}

struct Expected {
  Event event;
  std::size_t offset;  // of the byte in the stream that caused it
};

// The receive rules, plainly: a window of bytes that is judged each time it holds 19.
class ReferenceReceiver {
 public:
  struct Counts {
    std::size_t accepted = 0;
    std::size_t repeats = 0;
    std::size_t synch = 0;
    std::size_t checksum = 0;
    std::size_t stopped = 0;
  };

  // Takes the byte at `offset` of the stream and appends the events it causes.
  void Take(std::uint8_t byte, std::size_t offset, std::vector<Expected>& out) {
    const auto emit = [&](Event event) { out.push_back({std::move(event), offset}); };
    window_.push_back(byte);
    if (window_.size() < kFrameBytes) {
      return;
    }
    if (window_ == lastAccepted_) {
      ++counts_.repeats;
      window_.clear();
      return;
    }
    if ((window_[0] != 0x00 && window_[0] != kStopBit) || window_[1] != 0x00) {
      ++counts_.synch;
      window_.erase(window_.begin());
      emit(ErrorEvent(device::leSynch));
      return;
    }
    unsigned sum = 0;
    for (const std::uint8_t b : window_) {
      sum += b;
    }
    if (sum % 256 != 0xFF) {
      ++counts_.checksum;
      window_.clear();
      emit(LogEvent("Checksum error!"));
      emit(ErrorEvent(device::leChecksum));
      return;
    }

    ++counts_.accepted;
    emit(LogEvent(DumpLine()));
    const bool stop = (window_[0] & kStopBit) != 0;
    if (stop != inputs_.stop) {
      inputs_.stop = stop;
      ++counts_.stopped;
      emit(ErrorEvent(device::leStopped));
    }
    for (std::size_t r = 0; r < kChannelOfRecord.size(); ++r) {
      const int a = window_[2 + 2 * r];
      const int b = window_[3 + 2 * r];
      const std::size_t c = kChannelOfRecord[r];
      inputs_.inputs[c].on = a == 0x2E;
      inputs_.inputs[c].value = a * 4 + b / 64;
      const int steps = b % 4;
      int& angle = inputs_.inputs[c].angle;
      angle = (b & 0x04) != 0 ? (angle + steps) % 16 : (angle + 16 - steps) % 16;
    }
    emit(DataEvent(inputs_));
    lastAccepted_ = window_;
    window_.clear();
  }

  const Counts& Tally() const { return counts_; }
  const Inputs& State() const { return inputs_; }

 private:
  std::string DumpLine() const {
    std::string line;
    for (const std::uint8_t b : window_) {
      std::array<char, 4> digits{};
      std::snprintf(digits.data(), digits.size(), "%X ", b);
      line += digits.data();
    }
    return line;
  }

  Bytes window_;
  Bytes lastAccepted_;
  Inputs inputs_;
  Counts counts_;
};

// Builds the stream piece by piece from one seed.
class StreamMaker {
 public:
  explicit StreamMaker(std::uint32_t seed) : rng_(seed) {}

  Bytes Make(std::size_t atLeast) {
    Bytes stream;
    while (stream.size() < atLeast) {
      const std::uint32_t kind = Below(100);
      if (kind < 45 || last_.empty()) {
        last_ = GoodFrame();
        Append(stream, last_);
      } else if (kind < 65) {
        Append(stream, last_);
      } else if (kind < 75) {
        // Plenty of 0x00 and 0x10, so that false frame starts turn up too.
        for (std::uint32_t n = 1 + Below(6); n > 0; --n) {
          const std::uint32_t pick = Below(4);
          stream.push_back(pick == 0 ? 0x00 : pick == 1 ? kStopBit : RandomByte());
        }
      } else if (kind < 87) {
        const Bytes frame = GoodFrame();
        stream.insert(stream.end(), frame.begin(), frame.begin() + 1 + Below(kFrameBytes - 1));
      } else {
        Bytes frame = GoodFrame();
        frame[18] = static_cast<std::uint8_t>(frame[18] + 1 + Below(255));
        Append(stream, frame);
      }
    }
    return stream;
  }

 private:
  std::uint32_t Below(std::size_t n) { return static_cast<std::uint32_t>(rng_() % n); }
  std::uint8_t RandomByte() { return static_cast<std::uint8_t>(Below(256)); }

  Bytes GoodFrame() {
    Bytes frame = {Below(2) == 0 ? std::uint8_t{0x00} : kStopBit, 0x00};
    for (std::size_t r = 0; r < kChannelOfRecord.size(); ++r) {
      frame.push_back(Below(8) == 0 ? std::uint8_t{0x2E} : RandomByte());
      frame.push_back(RandomByte());
    }
    unsigned sum = 0;
    for (const std::uint8_t b : frame) {
      sum += b;
    }
    frame.push_back(static_cast<std::uint8_t>(0xFF - sum % 256));
    return frame;
  }

  static void Append(Bytes& stream, const Bytes& piece) {
    stream.insert(stream.end(), piece.begin(), piece.end());
  }

  std::mt19937 rng_;
  Bytes last_;
};

// Where the events of one tick part: the offset of the first byte that went wrong, and both sides.
std::optional<std::string> FirstDivergence(const std::vector<Expected>& expected,
                                           const std::vector<Event>& observed,
                                           std::size_t tickStart) {
  for (std::size_t i = 0; i < std::max(expected.size(), observed.size()); ++i) {
    const bool haveExpected = i < expected.size();
    const bool haveObserved = i < observed.size();
    if (haveExpected && haveObserved && expected[i].event == observed[i]) {
      continue;
    }
    // An event the reference does not expect can only be placed within the tick.
    const std::string where = haveExpected
                                  ? "at byte offset " + std::to_string(expected[i].offset)
                                  : "in the tick from byte offset " + std::to_string(tickStart);
    return "first divergence " + where +
           "\n  expected: " + (haveExpected ? Describe(expected[i].event) : "no further event") +
           "\n  observed: " + (haveObserved ? Describe(observed[i]) : "no further event");
  }
  return std::nullopt;
}

using support::PrintTo;

struct SeedRow {
  const char* what;
  std::uint32_t seed;
};

class RandomStreamTest : public testing::TestWithParam<SeedRow> {};

TEST_P(RandomStreamTest, LinkAgreesWithReferenceReceiver) {
  const std::uint32_t seed = GetParam().seed;
  const Bytes stream = StreamMaker(seed).Make(kStreamBytes);

  // Before the rig: the link's destructor still raises OnDisconnect into them.
  std::vector<Event> observed;
  std::array<std::size_t, device::ErrorMessages.size()> errorCounts{};
  support::FakeLink rig;
  // Near the tick counter's wrap, so that the run crosses it. The clock moves 1 ms per tick: the
  // watchdog would need more than 1000 empty reads in a row, which never happens here.
  rig.clock.now = 0xFFFF'F000u;
  rig.ConnectAnswered();
  ASSERT_TRUE(rig.link->Connected());

  device::TLDInterface& link = *rig.link;
  link.OnLog = [&](const std::string& text) { observed.push_back(LogEvent(text)); };
  link.OnError = [&](device::TLDError code) {
    ++errorCounts.at(static_cast<std::size_t>(code));
    observed.push_back(ErrorEvent(code));
  };
  link.OnData = [&] { observed.push_back(DataEvent(ReadInputs(link))); };
  link.OnDisconnect = [&] { observed.push_back(DisconnectEvent()); };

  ReferenceReceiver reference;
  std::vector<Expected> expected;
  std::mt19937 readSizes(~seed);
  for (std::size_t offset = 0; offset < stream.size();) {
    const std::size_t count =
        std::min<std::size_t>(readSizes() % kReadSizes, stream.size() - offset);
    const std::span<const std::uint8_t> chunk(stream.data() + offset, count);
    expected.clear();
    for (std::size_t i = 0; i < count; ++i) {
      reference.Take(chunk[i], offset + i, expected);
    }
    observed.clear();
    rig.port.Feed(chunk);
    rig.clock.Advance(1);
    rig.Tick();
    if (const auto divergence = FirstDivergence(expected, observed, offset)) {
      FAIL() << "seed " << seed << ": " << *divergence << "\n  this tick delivered the " << count
             << " bytes from offset " << offset << ": " << Hex(chunk);
    }
    offset += count;
  }

  const ReferenceReceiver::Counts& tally = reference.Tally();
  EXPECT_EQ(errorCounts[device::leSynch], tally.synch) << "seed " << seed;
  EXPECT_EQ(errorCounts[device::leChecksum], tally.checksum) << "seed " << seed;
  EXPECT_EQ(errorCounts[device::leStopped], tally.stopped) << "seed " << seed;
  EXPECT_EQ(ReadInputs(link), reference.State()) << "seed " << seed;
  EXPECT_TRUE(link.Connected());
  // The stream must have exercised every rule many times over, or the agreement proves little.
  for (const std::size_t n :
       {tally.accepted, tally.repeats, tally.synch, tally.checksum, tally.stopped}) {
    EXPECT_GT(n, 1000u) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, RandomStreamTest,
                         testing::Values(SeedRow{"Seed1", 1u}, SeedRow{"Seed2002", 2002u},
                                         SeedRow{"SeedC0FFEE", 0xC0FFEEu}),
                         support::RowName<SeedRow>);

}  // namespace
