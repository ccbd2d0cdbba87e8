// SPDX-License-Identifier: GPL-3.0-or-later
// The device link on the Win32 serial layer and GetTickCount, against a box at the other end of a
// null-modem cable: the link's port is COM5, the box's is COM6. Under Wine, scripts/wine-test
// points both at the two ends of tests/windows/NullModem; on Windows, any pair of ports joined by
// a null-modem cable (or a virtual pair) under these names does.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "device/LD70909.h"
#include "device/Protocol.h"
#include "platform/SerialPort.h"
#include "platform/SteadyTickCounter.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/FrameBuilder.h"
#include "tests/support/Link.h"
#include "tests/support/LoopTimers.h"
#include "tests/support/RowName.h"
#include "tests/windows/ComBox.h"

namespace {

using device::ByteString;
using device::TLDInterface;
using device::protocol::kGreeting;
using fakes::Bytes;
using support::ComBox;
using support::PrintTo;
using testing::ElementsAre;
using namespace std::chrono_literals;

constexpr const char* kLinkPort = "COM5";
constexpr const char* kBoxPort = "COM6";
constexpr const char* kNoPort = "COM9";  // scripts/wine-test makes sure Wine has no such port

// Generous: only a hang runs into it.
constexpr auto kWait = 5s;

const ByteString kGreetingBytes(kGreeting.begin(), kGreeting.end());
// In4 (channel 3) on, value 187, one rotation step up.
const ByteString kExampleFrame = framebuilder::FrameWith(3, {0x2E, 0xC5});

// The real Windows platform: the Win32 serial layer, GetTickCount, and timers that RunUntil runs.
struct WinSeams {
  bool RunUntil(const std::function<bool()>& done) { return timers.RunUntil(done, kWait); }

  std::unique_ptr<device::SerialPort> port = platform::CreateSerialPort();
  platform::SteadyTickCounter clock;
  support::LoopTimers timers{clock};

  device::Seams Seams() { return {*port, clock, timers}; }
};

using WinLink = support::LinkOn<WinSeams>;

ByteString Concat(std::initializer_list<ByteString> parts) {
  ByteString all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Processor time of the calling thread, in milliseconds.
std::uint64_t ThreadCpuMs() {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto ticks = [](const FILETIME& t) {
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  };
  return (ticks(kernel) + ticks(user)) / 10000;  // 100 ns units
}

// The settings of a port, read and written through a handle of the test's own while the serial
// layer has the port closed.
std::optional<DCB> ReadCommState(const char* name) {
  const HANDLE port =
      ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  DCB settings{};
  settings.DCBlength = sizeof(DCB);
  const bool read = ::GetCommState(port, &settings) != 0;
  ::CloseHandle(port);
  return read ? std::optional(settings) : std::nullopt;
}

bool WriteCommState(const char* name, DCB settings) {
  const HANDLE port =
      ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool written = ::SetCommState(port, &settings) != 0;
  ::CloseHandle(port);
  return written;
}

// Share mode 0 keeps the test's own handle out while the port is open, so what the port applies
// is seen only in what it leaves: every setting as it was found, the four of the line included.
TEST(WindowsSerialPort, GivesBackEverySettingItFoundOnClose) {
  const std::optional<DCB> original = ReadCommState(kLinkPort);
  ASSERT_TRUE(original);
  // The other tests need the port as it was: flow control left on would swallow bytes.
  struct Restore {
    ~Restore() { WriteCommState(kLinkPort, settings); }
    DCB settings;
  } restore{*original};

  DCB odd = *original;
  odd.BaudRate = CBR_19200;
  odd.StopBits = TWOSTOPBITS;
  odd.fOutxCtsFlow = TRUE;
  odd.fOutX = TRUE;
  odd.fInX = TRUE;
  odd.XonChar = 0x15;
  odd.XoffChar = 0x16;
  odd.EofChar = 0x1A;
  ASSERT_TRUE(WriteCommState(kLinkPort, odd));
  // What the driver kept of it: a pseudo-terminal under Wine keeps neither 7 data bits nor parity.
  const std::optional<DCB> before = ReadCommState(kLinkPort);
  ASSERT_TRUE(before);

  const auto port = platform::CreateSerialPort();
  ASSERT_TRUE(port->Open(kLinkPort).opened);
  ASSERT_TRUE(port->ReadSettings());
  ASSERT_TRUE(port->ApplyLineSettings());
  port->Close();

  const std::optional<DCB> after = ReadCommState(kLinkPort);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->BaudRate, DWORD{CBR_19200});
  EXPECT_EQ(after->StopBits, TWOSTOPBITS);
  EXPECT_EQ(std::memcmp(&*before, &*after, sizeof(DCB)), 0) << "a setting was not given back";
}

TEST(WindowsLink, GreetsWithTheExactBytesAndTakesTheAnswer) {
  ComBox box(kBoxPort, Bytes("x$y$z$"));
  WinLink real(kLinkPort);
  real.link->Connect();

  ASSERT_TRUE(real.link->Connected());
  EXPECT_THAT(real.events.lines,
              ElementsAre("log:COM5 successfully opened...", "connect", "log:x$y$z$"));
  EXPECT_EQ(box.ReadExactly(kGreeting.size(), kWait), kGreetingBytes);
}

TEST(WindowsLink, ReadsAndDecodesTheFrameQueuedBehindTheAnswer) {
  ComBox box(kBoxPort, Concat({Bytes("$$$"), kExampleFrame}));
  WinLink real(kLinkPort);
  real.link->Connect();
  ASSERT_TRUE(real.link->Connected());

  ASSERT_TRUE(real.RunUntil([&] { return real.Saw("data"); }));
  EXPECT_TRUE(real.Saw("log:0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C "));
  EXPECT_TRUE(real.link->InputOn(3));
  EXPECT_EQ(real.link->InputValue(3), 187);
  EXPECT_EQ(real.link->InputAngle(3), 1);
  EXPECT_FALSE(real.link->StopButton());
  EXPECT_EQ(real.events.Count("error:leSynch") + real.events.Count("error:leChecksum"), 0u);
}

TEST(WindowsLink, KeepsTheBoxAwakeWhileFramesStream) {
  ComBox box(kBoxPort, Bytes("$$$"));
  WinLink real(kLinkPort);
  real.link->Connect();
  ASSERT_TRUE(real.link->Connected());
  ASSERT_EQ(box.ReadExactly(kGreeting.size(), kWait), kGreetingBytes);

  box.Stream(kExampleFrame);
  ASSERT_TRUE(real.RunUntil([&] { return box.Pending() > 0; }));
  EXPECT_EQ(box.ReadExactly(1, 0ms), ByteString{0x02});
  EXPECT_TRUE(real.link->Connected());
  // The box repeats its frame; only the first is news.
  EXPECT_EQ(real.events.Count("data"), 1u);
}

TEST(WindowsLink, DropsTheLinkWhenTheBoxFallsSilent) {
  ComBox box(kBoxPort, Bytes("$$$"));
  WinLink real(kLinkPort);
  real.link->Connect();
  ASSERT_TRUE(real.link->Connected());
  box.Stream(kExampleFrame);
  ASSERT_TRUE(real.RunUntil([&] { return real.Saw("data"); }));

  box.Stream({});
  ASSERT_TRUE(real.RunUntil([&] { return !real.link->Connected(); }));
  const std::vector<std::string> last(real.events.lines.end() - 3, real.events.lines.end());
  EXPECT_THAT(last, ElementsAre("log:Lost contact with the Lego Control Box!", "disconnect",
                                "error:leNoContact"));
  // Silence comes long before the first keep-alive is due: only the closing command follows.
  EXPECT_EQ(box.ReadExactly(kGreeting.size() + 2, kWait), Concat({kGreetingBytes, {0x90, 0xFF}}));
}

TEST(WindowsLink, GivesUpOnASilentBoxAfterFiveGreetings) {
  ComBox box(kBoxPort);
  WinLink real(kLinkPort);
  const std::uint32_t started = real.clock.Now();
  const std::uint64_t cpuBefore = ThreadCpuMs();
  real.link->Connect();
  const std::uint64_t cpuMs = ThreadCpuMs() - cpuBefore;
  const std::uint32_t wallMs = real.clock.Now() - started;

  EXPECT_FALSE(real.link->Connected());
  EXPECT_THAT(real.events.lines,
              ElementsAre("log:COM5 successfully opened...",
                          "log:Lego Control Box is not responding.", "error:leNoContact"));
  EXPECT_EQ(
      box.ReadExactly(5 * kGreeting.size(), kWait),
      Concat({kGreetingBytes, kGreetingBytes, kGreetingBytes, kGreetingBytes, kGreetingBytes}));
  EXPECT_EQ(box.Greetings(), 5);
  // The handshake waits in the read for the answer's bytes (about 10 ms of processor time in all).
  // Spinning on empty reads instead keeps the thread busy for much of the second: about half of it
  // under Wine, where the other half is spent in wineserver answering each read.
  RecordProperty("handshake_wall_ms", std::to_string(wallMs));
  RecordProperty("handshake_cpu_ms", std::to_string(cpuMs));
  EXPECT_LT(cpuMs, wallMs / 5);
}

TEST(WindowsLink, CannotCreateAHandleForAPortThatDoesNotExist) {
  WinLink real(kNoPort);
  real.link->Connect();

  EXPECT_FALSE(real.link->Connected());
  EXPECT_THAT(real.events.lines,
              ElementsAre("log:Can't create serial port handle", "error:leOpenPort"));
}

struct CommandRow {
  std::string what;
  std::function<void(TLDInterface&)> act;
  ByteString bytes;  // what the box receives
};

ByteString EveryByteValue() {
  ByteString all(256);
  std::iota(all.begin(), all.end(), std::uint8_t{0});
  return all;
}

class WindowsLinkCommands : public testing::TestWithParam<CommandRow> {};

TEST_P(WindowsLinkCommands, ReachTheBoxAsWritten) {
  ComBox box(kBoxPort, Bytes("$$$"));
  WinLink real(kLinkPort);
  real.link->Connect();
  ASSERT_TRUE(real.link->Connected());
  ASSERT_EQ(box.ReadExactly(kGreeting.size(), kWait), kGreetingBytes);

  GetParam().act(*real.link);
  EXPECT_EQ(box.ReadExactly(GetParam().bytes.size(), kWait), GetParam().bytes);
  EXPECT_EQ(real.events.Count("error:leSendError"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WindowsLinkCommands,
    testing::Values(
        CommandRow{"OutputsOnOutput3", [](TLDInterface& l) { l.OutputsOn({2}); }, {0x91, 0x04}},
        CommandRow{"OutputsOffNone", [](TLDInterface& l) { l.OutputsOff({}); }, {0x90, 0x00}},
        CommandRow{"PowerLevel8", [](TLDInterface& l) { l.SetPower({2}, 8); }, {0xB7, 0x04}},
        CommandRow{"DirectionLeftOutput8",
                   [](TLDInterface& l) { l.SetDirection({7}, device::dirLeft); },
                   {0x94, 0x80}},
        // Flow-control characters, CR and LF, 0x00 and 0xFF included: the line is 8-bit clean.
        CommandRow{"RawEveryByteValue", [](TLDInterface& l) { l.Send(EveryByteValue()); },
                   EveryByteValue()},
        CommandRow{"DisconnectClosesWithAllOutputsOff",
                   [](TLDInterface& l) { l.Disconnect(); },
                   {0x90, 0xFF}}),
    support::RowName<CommandRow>);

}  // namespace
