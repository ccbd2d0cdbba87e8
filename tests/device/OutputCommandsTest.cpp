// SPDX-License-Identifier: GPL-3.0-or-later
// The two-byte output commands: command byte, then the mask with bit n for output n.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "tests/support/Link.h"
#include "tests/support/RowName.h"

namespace {

using device::ByteString;
using device::TLDInterface;
using device::TLDOutputs;
using support::PrintTo;

// One call on the link and the exact bytes it must write. Each row is run twice, once with the
// link up and once with it down, where sent is ignored.
struct CommandRow {
  const char* what;
  std::function<void(TLDInterface&)> command;
  ByteString sent;  // empty: nothing is written
};

// Power levels from 1 up send 0xB0 with level - 1 ORed in, so level 16 gives 0xBF. For level 17
// the 16 is a bit that 0xB0 already has, which gives 0xB0 again where adding would give 0xC0.
// Level 0 uses the off command instead. An empty set is still sent, with mask 0, while an invalid
// direction sends nothing.
const CommandRow kCommands[] = {
    {"OnFirst", [](TLDInterface& l) { l.OutputsOn({0}); }, {0x91, 0x01}},
    {"OnLast", [](TLDInterface& l) { l.OutputsOn({7}); }, {0x91, 0x80}},
    {"OnAll",
     [](TLDInterface& l) {
       l.OutputsOn({0, 1, 2, 3, 4, 5, 6, 7});
     },
     {0x91, 0xFF}},
    {"OnThird", [](TLDInterface& l) { l.OutputsOn({2}); }, {0x91, 0x04}},
    {"OffNone", [](TLDInterface& l) { l.OutputsOff({}); }, {0x90, 0x00}},
    {"OffTwo",
     [](TLDInterface& l) {
       // Bits 1 and 4 make the mask 0x02 + 0x10 = 0x12.
       l.OutputsOff({1, 4});
     },
     {0x90, 0x12}},
    {"PowerLevel0IsOff", [](TLDInterface& l) { l.SetPower({2}, 0); }, {0x90, 0x04}},
    {"PowerLevel1", [](TLDInterface& l) { l.SetPower({2}, 1); }, {0xB0, 0x04}},
    {"PowerLevel8", [](TLDInterface& l) { l.SetPower({2}, 8); }, {0xB7, 0x04}},
    {"PowerLevel9", [](TLDInterface& l) { l.SetPower({2}, 9); }, {0xB8, 0x04}},
    {"PowerLevel16", [](TLDInterface& l) { l.SetPower({2}, 16); }, {0xBF, 0x04}},
    {"PowerLevel17IsAnOr", [](TLDInterface& l) { l.SetPower({2}, 17); }, {0xB0, 0x04}},
    {"PowerAll", [](TLDInterface& l) { l.SetPower(TLDOutputs::FromMask(0xFF), 4); }, {0xB3, 0xFF}},
    {"Left", [](TLDInterface& l) { l.SetDirection({0}, device::dirLeft); }, {0x94, 0x01}},
    {"Right", [](TLDInterface& l) { l.SetDirection({0}, device::dirRight); }, {0x93, 0x01}},
    {"InvalidDirection",
     [](TLDInterface& l) { l.SetDirection({0}, static_cast<device::TLDDirection>(2)); },
     {}},
};

class OutputCommand : public ::testing::TestWithParam<CommandRow> {};

TEST_P(OutputCommand, IsOneWriteOfCommandAndMaskWhileUp) {
  support::FakeLink rig;
  rig.ConnectAnswered();
  rig.events.lines.clear();
  // Connecting writes to the port as well, so only writes after this point are compared.
  const std::size_t before = rig.port.writes.size();
  std::vector<ByteString> reported;
  rig.link->OnSent = [&reported](std::span<const std::uint8_t> bytes) {
    reported.emplace_back(bytes.begin(), bytes.end());
  };

  GetParam().command(*rig.link);
  // The rig is declared first and so is destroyed after reported. The handler is removed so that
  // the link cannot call it with a dangling reference while closing.
  rig.link->OnSent = {};

  const auto& sent = GetParam().sent;
  // The number of writes is checked apart from the bytes, because command and mask sent in two
  // writes would join to the same string.
  EXPECT_EQ(rig.port.writes.size(), before + (sent.empty() ? 0 : 1));
  EXPECT_EQ(rig.port.WrittenAfter(before), sent);
  EXPECT_EQ(reported, sent.empty() ? std::vector<ByteString>{} : std::vector<ByteString>{sent});
  EXPECT_THAT(rig.events.lines, ::testing::IsEmpty());
}

// The rig is never connected here. A command given while down is dropped silently, with no write,
// no OnSent and no error.
TEST_P(OutputCommand, SendsNothingAndReportsNothingWhileDown) {
  support::FakeLink rig;
  int reported = 0;
  rig.link->OnSent = [&reported](std::span<const std::uint8_t>) { ++reported; };
  GetParam().command(*rig.link);
  rig.link->OnSent = {};
  EXPECT_THAT(rig.port.writes, ::testing::IsEmpty());
  EXPECT_EQ(reported, 0);
  EXPECT_THAT(rig.events.lines, ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Commands, OutputCommand, ::testing::ValuesIn(kCommands),
                         support::RowName<CommandRow>);

TEST(OutputCommandFailure, ShortWriteSendsTheMaskOnTheNextWriteTick) {
  support::FakeLink rig;
  rig.ConnectAnswered();
  rig.events.lines.clear();
  const std::size_t before = rig.port.writes.size();
  // The port takes just the command byte 0x91 of the first write. The mask 0x08 has to wait for
  // the write timer, and the command byte must not be repeated before it.
  rig.port.shortWrites = {1};
  rig.link->OutputsOn({3});
  rig.timers.Write().Fire();
  EXPECT_EQ(rig.port.WrittenAfter(before), (ByteString{0x91, 0x08}));
  EXPECT_THAT(rig.events.lines, ::testing::IsEmpty());
  EXPECT_TRUE(rig.link->Connected());
}

TEST(Outputs, NumbersOutsideZeroToSevenNameNoOutput) {
  // -1 and 8 are left out without spoiling the rest of the set: 3 alone gives 1 << 3 = 0x08.
  EXPECT_EQ(TLDOutputs({-1, 8, 3}).Mask(), 0x08);
  EXPECT_TRUE(TLDOutputs({7}).Contains(7));
  EXPECT_FALSE(TLDOutputs({7}).Contains(6));
}

}  // namespace
